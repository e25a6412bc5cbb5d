/*
 * Turns the XML of a report file into a ReportDefinition. readReportDefinition() reads the file
 * and hands its bytes to parseReportDefinition(), which checks the root element and lets
 * DefinitionReader walk the tree: report, then sections, then lines, then cells. Nested
 * sub-reports go through the same walk again. The first error throws a ReportError, so a caller
 * gets a complete definition or none. fieldsUsed() later gathers the field references from the
 * finished structure.
 */
#include "viewer/platform/reports/report_definition.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include "viewer/platform/reports/report_error.h"

namespace lumora::reports {

namespace {

// Holds only the file name used in error messages; what is read goes into return values or the
// definition passed in, so one reader can serve nested reports.
class DefinitionReader {
public:
    explicit DefinitionReader(QString origin) : m_origin(std::move(origin)) {}

    // Reports an error at the line of the given element. It never returns, so callers go on
    // without an else branch.
    [[noreturn]] void fail(const QDomElement& e, const QString& what) const
    {
        throw ReportError(QStringLiteral("Rapportfilen %1 är felaktig (rad %2): %3")
                              .arg(m_origin)
                              .arg(e.lineNumber())
                              .arg(what));
    }

    // A missing attribute gives the fallback, while one that is present but not a number, or is
    // negative, is an error. An empty attribute counts as present and fails.
    double number(const QDomElement& e, const char* name, double fallback) const
    {
        if (!e.hasAttribute(QLatin1String(name)))
            return fallback;
        bool ok = false;
        const double d = e.attribute(QLatin1String(name)).toDouble(&ok);
        if (!ok || d < 0)
            fail(e, QStringLiteral("attributet %1 ska vara ett tal").arg(QLatin1String(name)));
        return d;
    }

    // Upper and lower case count alike. A missing attribute or any other word is false and raises
    // no error.
    bool flag(const QDomElement& e, const char* name) const
    {
        const QString v = e.attribute(QLatin1String(name)).toLower();
        return v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes");
    }

    // A missing direction means ascending; unlike flag(), an unknown word is an error.
    bool descending(const QDomElement& e) const
    {
        const QString d = e.attribute(QStringLiteral("direction"), QStringLiteral("ascending")).toLower();
        if (d != QLatin1String("ascending") && d != QLatin1String("descending"))
            fail(e, QStringLiteral("direction ska vara ascending eller descending"));
        return d == QLatin1String("descending");
    }

    QString fieldRef(const QDomElement& e, const char* attribute) const
    {
        const QString ref = e.attribute(QLatin1String(attribute)).trimmed();
        const int dot = ref.indexOf(QLatin1Char('.'));
        // Needs at least one character on each side of the first dot. "Konto" gives -1 and ".Namn"
        // gives 0, so both fail; "Konto." fails because its dot, at 5, is the last of 6
        // characters. Whether the table and column exist is not checked here.
        if (dot <= 0 || dot == ref.size() - 1)
            fail(e, QStringLiteral("'%1' ska skrivas Tabell.Kolumn").arg(ref));
        return ref;
    }

    // The tag decides the kind and presets format and alignment; attributes read afterwards may
    // override both. The order matters, because the presets serve as the defaults.
    CellDefinition cell(const QDomElement& e) const
    {
        CellDefinition c;
        const QString tag = e.tagName();
        if (tag == QLatin1String("field")) {
            c.kind = CellDefinition::Kind::Field;
            c.field = fieldRef(e, "ref");
        } else if (tag == QLatin1String("text")) {
            c.kind = CellDefinition::Kind::Text;
            c.text = e.text();
        } else if (tag == QLatin1String("count")) {
            c.kind = CellDefinition::Kind::Count;
            c.format = QStringLiteral("integer");
            c.align = Align::Right;
        } else if (tag == QLatin1String("sum")) {
            c.kind = CellDefinition::Kind::Sum;
            c.field = fieldRef(e, "ref");
            c.format = QStringLiteral("amount");
            c.align = Align::Right;
        } else if (tag == QLatin1String("running")) {
            c.kind = CellDefinition::Kind::Running;
            c.running = e.attribute(QStringLiteral("name"));
            c.format = QStringLiteral("amount");
            c.align = Align::Right;
        } else {
            fail(e, QStringLiteral("okänt element <%1> på en rad").arg(tag));
        }
        c.label = e.attribute(QStringLiteral("label"));
        c.width = number(e, "width", c.width);
        // The format preset by the tag stands unless the attribute is given: a sum stays "amount",
        // but format="integer" on it wins. A cell with neither becomes "text".
        c.format = e.attribute(QStringLiteral("format"), c.format.isEmpty() ? QStringLiteral("text") : c.format);
        static const QStringList kFormats{QStringLiteral("text"), QStringLiteral("amount"), QStringLiteral("integer"),
                                          QStringLiteral("date")};
        if (!kFormats.contains(c.format))
            fail(e, QStringLiteral("okänt format '%1'").arg(c.format));
        if (e.hasAttribute(QStringLiteral("align"))) {
            const QString a = e.attribute(QStringLiteral("align"));
            if (a == QLatin1String("left"))
                c.align = Align::Left;
            else if (a == QLatin1String("right"))
                c.align = Align::Right;
            else if (a == QLatin1String("center"))
                c.align = Align::Center;
            else
                fail(e, QStringLiteral("align ska vara left, right eller center"));
        } else if (c.kind == CellDefinition::Kind::Field && c.format == QLatin1String("amount")) {
            // Amount fields line up on the right by default. This is reached only without an align
            // attribute, so an explicit align="left" is kept.
            c.align = Align::Right;
        }
        c.bold = flag(e, "bold");
        return c;
    }

    // Reads a section in one of two forms: a series of line elements, or bare cells that together
    // make up a single line.
    SectionDefinition section(const QDomElement& e) const
    {
        SectionDefinition s;
        s.fontSize = number(e, "font", s.fontSize);
        if (s.fontSize < 4 || s.fontSize > 40)
            fail(e, QStringLiteral("teckenstorleken ska vara mellan 4 och 40"));
        s.shaded = flag(e, "shaded");
        for (QDomElement child = e.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            LineDefinition line;
            const QString tag = child.tagName();
            if (tag == QLatin1String("line")) {
                line.bold = flag(child, "bold");
                for (QDomElement c = child.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                    line.cells.push_back(cell(c));
                    // A bold line makes all its cells bold, and bold="false" on a cell does not
                    // undo that.
                    line.cells.back().bold = line.cells.back().bold || line.bold;
                }
            } else if (tag == QLatin1String("headings")) {
                line.kind = LineDefinition::Kind::Headings;
                line.bold = true;
            } else if (tag == QLatin1String("rule")) {
                line.kind = LineDefinition::Kind::Rule;
            } else if (tag == QLatin1String("subreport")) {
                line.kind = LineDefinition::Kind::Subreport;
                // Only the name is stored here; the sub-report may be declared further down in the
                // file, so checkPlacedSubreports() looks it up at the end.
                line.subreport = child.attribute(QStringLiteral("name"));
            } else {
                // A section of a single line may hold its cells directly.
                LineDefinition single;
                // The first bare cell starts a loop over itself and all its later siblings, so the
                // section is finished when it ends and the method returns at once. For example,
                // three field elements give one line of three cells.
                for (QDomElement c = child; !c.isNull(); c = c.nextSiblingElement()) {
                    if (c.tagName() == QLatin1String("line") || c.tagName() == QLatin1String("headings")
                        || c.tagName() == QLatin1String("rule") || c.tagName() == QLatin1String("subreport"))
                        fail(c, QStringLiteral("celler och rader kan inte blandas i en sektion"));
                    single.cells.push_back(cell(c));
                }
                s.lines.push_back(std::move(single));
                return s;
            }
            s.lines.push_back(std::move(line));
        }
        return s;
    }

    // Fills r from one report or sub-report element. Links, sorts, groups and running totals add
    // up in document order, while a repeated section such as details replaces the earlier one.
    // Unknown elements are errors, so a misspelt tag does not silently vanish from the report.
    void readReport(const QDomElement& root, ReportDefinition& r) const
    {
        r.displayName = root.attribute(QStringLiteral("name"));
        // The title falls back to the name attribute, which must therefore be read first.
        r.title = root.attribute(QStringLiteral("title"), r.displayName);
        r.table = root.attribute(QStringLiteral("table"));
        if (r.table.isEmpty())
            fail(root, QStringLiteral("attributet table saknas"));
        // Fractions are cut off: an order of 2.9 becomes 2.
        r.order = int(number(root, "order", r.order));
        r.landscape = root.attribute(QStringLiteral("orientation")) == QLatin1String("landscape");
        r.margin = number(root, "margin", r.margin);
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString tag = e.tagName();
            if (tag == QLatin1String("link")) {
                LinkDefinition link{e.attribute(QStringLiteral("table")), e.attribute(QStringLiteral("key")),
                                    e.attribute(QStringLiteral("count"))};
                // Comparing the two emptiness tests rejects both "neither given" and "both given".
                // With key="Id" and no count they are false and true, so the link passes.
                if (link.table.isEmpty() || link.keyField.isEmpty() == link.countField.isEmpty())
                    fail(e, QStringLiteral("link behöver table och antingen key eller count"));
                r.links.push_back(link);
            } else if (tag == QLatin1String("selection")) {
                r.selection = e.text().trimmed();
            } else if (tag == QLatin1String("sort")) {
                r.sorts.push_back({fieldRef(e, "field"), descending(e)});
            } else if (tag == QLatin1String("group")) {
                GroupDefinition g;
                g.field = fieldRef(e, "field");
                g.descending = descending(e);
                // Header and footer are both optional; a missing one leaves the group's section at
                // its defaults.
                const QDomElement header = e.firstChildElement(QStringLiteral("header"));
                const QDomElement footer = e.firstChildElement(QStringLiteral("footer"));
                if (!header.isNull())
                    g.header = section(header);
                if (!footer.isNull())
                    g.footer = section(footer);
                r.groups.push_back(std::move(g));
            } else if (tag == QLatin1String("runningTotal")) {
                RunningTotalDefinition t;
                t.name = e.attribute(QStringLiteral("name"));
                t.field = fieldRef(e, "ref");
                const QString reset = e.attribute(QStringLiteral("reset"), QStringLiteral("report"));
                if (reset != QLatin1String("report") && reset != QLatin1String("group"))
                    fail(e, QStringLiteral("reset ska vara report eller group"));
                // Without a reset attribute the total runs through the whole report.
                t.resetOnGroup = reset == QLatin1String("group");
                r.runningTotals.push_back(t);
            } else if (tag == QLatin1String("reportHeader")) {
                r.reportHeader = section(e);
            } else if (tag == QLatin1String("pageHeader")) {
                r.pageHeader = section(e);
            } else if (tag == QLatin1String("details")) {
                r.details = section(e);
            } else if (tag == QLatin1String("reportFooter")) {
                r.reportFooter = section(e);
            } else if (tag == QLatin1String("pageFooter")) {
                r.pageFooter = section(e);
            } else if (tag == QLatin1String("subreport")) {
                // A sub-report has the same form as a report, so the method calls itself, and
                // sub-reports may hold their own. It too needs a table attribute.
                auto sub = std::make_shared<ReportDefinition>();
                readReport(e, *sub);
                // A sub-report has no file to be named after, so its name attribute serves as the
                // key by which it is placed and opened. Of two with the same name, the later one
                // replaces the earlier.
                sub->name = sub->displayName;
                if (sub->name.isEmpty())
                    fail(e, QStringLiteral("underrapporten saknar namn"));
                r.subreports[sub->name] = sub;
            } else {
                fail(e, QStringLiteral("okänt element <%1>").arg(tag));
            }
        }
        // Runs after the loop because a section may place a sub-report that is declared after it.
        checkPlacedSubreports(root, r);
    }

    // Only sub-reports declared directly in this report count; one nested deeper, or declared in
    // the parent, is not found. Errors are reported at the line of the report element.
    void checkPlacedSubreports(const QDomElement& root, const ReportDefinition& r) const
    {
        for (const SectionDefinition* s : {&r.reportHeader, &r.reportFooter, &r.details})
            for (const auto& line : s->lines)
                if (line.kind == LineDefinition::Kind::Subreport && !r.subreports.count(line.subreport))
                    fail(root, QStringLiteral("underrapporten '%1' finns inte").arg(line.subreport));
    }

private:
    QString m_origin;
};

// Keeps the list free of duplicates and in order of first use. Empty names are dropped, so cells
// without a field, such as texts and counts, can be passed in unchecked.
void addField(QStringList& list, const QString& f)
{
    if (!f.isEmpty() && !list.contains(f))
        list << f;
}

void addSection(QStringList& list, const SectionDefinition& s)
{
    for (const auto& line : s.lines)
        for (const auto& c : line.cells)
            addField(list, c.field);
}

}  // namespace

// Collects what the sorts, groups, running totals and sections refer to. Fields named only in the
// selection formula or in a link are not part of the list, nor are those of sub-reports, which
// have definitions of their own.
QStringList ReportDefinition::fieldsUsed() const
{
    QStringList list;
    for (const auto& s : sorts)
        addField(list, s.field);
    for (const auto& g : groups) {
        addField(list, g.field);
        addSection(list, g.header);
        addSection(list, g.footer);
    }
    for (const auto& t : runningTotals)
        addField(list, t.field);
    for (const SectionDefinition* s : {&reportHeader, &pageHeader, &details, &reportFooter, &pageFooter})
        addSection(list, *s);
    return list;
}

// The origin is used only in error messages. The name field is left unset for the main report, as
// it comes from the file and not from the XML.
std::shared_ptr<ReportDefinition> parseReportDefinition(const QByteArray& xml, const QString& origin)
{
    QDomDocument doc;
    QString error;
    int line = 0;
    // Malformed XML is reported in the same wording as fail() uses, with the parser's own line and
    // message.
    if (!doc.setContent(xml, &error, &line))
        throw ReportError(QStringLiteral("Rapportfilen %1 är felaktig (rad %2): %3").arg(origin).arg(line).arg(error));
    const QDomElement root = doc.documentElement();
    DefinitionReader reader(origin);
    if (root.tagName() != QLatin1String("report"))
        reader.fail(root, QStringLiteral("rotelementet ska vara <report>"));
    auto def = std::make_shared<ReportDefinition>();
    reader.readReport(root, *def);
    return def;
}

// The file's base name becomes the report's name: "saldo.lista.xml" gives "saldo.lista", as only
// the last suffix is cut. It also stands in for a missing display name, so this has to follow the
// parsing.
std::shared_ptr<ReportDefinition> readReportDefinition(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Rapportfilen %1 kunde inte läsas.").arg(path));
    auto def = parseReportDefinition(file.readAll(), QFileInfo(path).fileName());
    def->name = QFileInfo(path).completeBaseName();
    if (def->displayName.isEmpty())
        def->displayName = def->name;
    return def;
}

}  // namespace lumora::reports
