// kado: the conversion engine on the command line.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <new>

#include "engine/messages/messages.h"
#include "platform/text/utf.h"
#include "tools/kado/commands.h"
#include "tools/kado/index_location.h"
#include "tools/kado/progress_bar.h"
#include "tools/kado/temporary_files.h"

using namespace kado::cli;

namespace {

constexpr const char* kExamples = R"(Examples:
  kado identify payments.txt
  kado convert payments.txt -o payments.xml
  cat payments.txt | kado convert - -o - --format jsonl | jq .values
  kado convert --strict -q incoming/*.txt -o converted/
  kado check --strict --fields incoming/*.txt
  kado convert payments.txt --format csv --delimiter ';' --decimal comma -o payments_csv
  kado export payments.txt payments.db --part 1
Exit codes: 0 done, 1 a file did not pass, 2 an engine message, 3 bad arguments, 4 not in this build.
More: kado help COMMAND)";

// "," ";" "|" or "tab" as the one character between CSV cells.
bool parseDelimiter(const std::string& text, char& delimiter) {
    // The word tab, a backslash followed by t, and a real tab character all mean tab. The quote
    // and the line breaks are refused because csvQuote and the row ends give them a meaning of
    // their own. The length is counted in bytes, so a letter that takes two bytes in UTF-8 is
    // refused too. On false, delimiter keeps its old value.
    if (text == "tab" || text == "\\t" || text == "\t") delimiter = '\t';
    else if (text.size() == 1 && text[0] != '"' && text[0] != '\r' && text[0] != '\n') delimiter = text[0];
    else return false;
    return true;
}

// Words other than "json" and "tsv" give Text. The parser has already limited the words for each
// command, so "text" is the one that arrives here that way.
ListFormat listFormat(const std::string& text) {
    return text == "json" ? ListFormat::Json : text == "tsv" ? ListFormat::Tsv : ListFormat::Text;
}

}  // namespace

namespace {

// Works in stages: declare the options and commands, look through argv for the command word,
// parse, set the language, settle the index file, then hand over to the one run function that was
// asked for. Its result is the exit code of the program. A new command needs its declaration, a
// place in the commands array and a branch at the end.
int runKado(int argc, char** argv) {
    installTemporaryCleanup();
    CLI::App app{"kado: reads Swedish bank files through the rule books of an index file", "kado"};
    app.require_subcommand(1);
    app.fallthrough();  // the common options may also follow the command
    app.set_help_all_flag("--help-all", "Help for every command");
    app.set_version_flag("--version", std::string("kado ") + KADO_VERSION);
    app.footer(kExamples);

    // The parser keeps references to these variables and to the option structs below, and fills
    // them during app.parse. They must therefore live until the parse is done, and their values
    // mean nothing more than defaults before it.
    std::string index;
    std::string lang;
    CommonOptions common;
    app.add_option("--index", index, "Index file (default: the delivered KadoIndexFile.xml)");
    app.add_option("--lang", lang, "Language of the engine's messages")->check(CLI::IsMember({"sv", "en"}));
    app.add_flag("-q,--quiet", common.quiet, "No summaries on standard error, only problems");
    app.add_flag("-v,--verbose", common.verbose, "Also the rule books tried and timings");

    std::string helpTopic;
    auto* help = app.add_subcommand("help", "Help for kado or for one command");
    help->add_option("COMMAND", helpTopic, "Command");

    auto* types = app.add_subcommand("types", "List the file types of the rule books in the index folder");

    std::vector<std::string> identifyFiles;
    auto* identify = app.add_subcommand("identify", "Tell which file types can read each file");
    identify->add_option("FILE", identifyFiles, "Bank files ('-': standard input)")->required();
    identify->footer("Example: kado identify -v payments.txt (-v: where each other rule book stops)");

    ConvertOptions convert;
    // These are the raw words of the command line, with the defaults used when the option is
    // absent. They are turned into the enum and characters of ConvertOptions only after parsing,
    // when the convert branch is taken.
    std::string format = "xml";
    std::string delimiter = ",";
    std::string decimal = "point";
    bool noValidate = false;
    auto* convertCmd = app.add_subcommand("convert", "Convert bank files into internal files, JSON Lines or CSV");
    convertCmd->add_option("FILE", convert.inputs, "Bank files ('-': standard input)")->required();
    convertCmd->add_option("-o,--output", convert.output,
                           "Output file (one input), folder (several inputs, or CSV), or '-' (standard output)");
    // An option bound to a vector would otherwise go on taking the words after it. With extra
    // arguments off, "--type A payments.txt" reads one type and leaves payments.txt as an input; a
    // second type needs a second --type.
    convertCmd->add_option("--type", convert.types, "File type to read with (repeat for several; default: identify)")
        ->allow_extra_args(false);
    convertCmd->add_flag("--no-validate", noValidate, "Do not run the field checks");
    convertCmd->add_flag("--strict", convert.strict, "Exit 1 when validation marks a field, listing the marks");
    convertCmd->add_option("--format", format, "Output: xml (internal file), jsonl or csv")
        ->check(CLI::IsMember({"xml", "jsonl", "csv"}));
    convertCmd->add_option("-j,--jobs", convert.jobs, "Files converted in parallel")->check(CLI::Range(1, 64));
    convertCmd->add_option("--delimiter", delimiter, "CSV: the character between cells (',', ';', '|' or tab)");
    convertCmd->add_option("--decimal", decimal, "CSV: decimal mark of amounts")
        ->check(CLI::IsMember({"point", "comma"}));
    convertCmd->footer(
        "Examples:\n  kado convert payments.txt -o - --format jsonl\n"
        "  kado convert --strict -j 2 incoming/*.txt -o converted/\n"
        "  kado convert payments.txt --format csv --delimiter ';' --decimal comma -o payments_csv");

    CheckOptions checkOptions;
    auto* check = app.add_subcommand("check", "Check bank files line by line against their rule books");
    check->add_option("FILE", checkOptions.files, "Bank files ('-': standard input)")->required();
    check->add_option("--type", checkOptions.types, "File type (repeat for several; default: identify)")
        ->allow_extra_args(false);
    check->add_flag("--fields", checkOptions.fields, "Run the field checks too");
    check->add_flag("--strict", checkOptions.strict, "Exit 1 when validation marks a field (implies --fields)");
    check->footer("Example: kado check --strict incoming/*.txt && echo all good");

    // The two paths are positional, so the order of the add_option calls below decides which word
    // is IN and which is OUT.
    std::string revalidateIn, revalidateOut;
    bool revalidateStrict = false;
    auto* revalidate = app.add_subcommand("revalidate", "Run the field checks on an internal file into a copy");
    revalidate->add_option("IN", revalidateIn, "Internal file")->required();
    revalidate->add_option("OUT", revalidateOut, "Marked copy")->required();
    revalidate->add_flag("--strict", revalidateStrict, "Exit 1 when validation marks a field");

    std::string reportIn, reportType, reportFormat = "text";
    auto* report = app.add_subcommand("report", "Print the validation report of an internal file");
    report->add_option("IN", reportIn, "Internal file")->required();
    report->add_option("--type", reportType, "File type of its first file part (default: the one it names)");
    report->add_option("--format", reportFormat,
                       "text (the engine's report), json (one mark per line) or tsv")
        ->check(CLI::IsMember({"text", "json", "tsv"}));
    report->footer("Example: kado report payments.xml --format tsv");

    ExportOptions exportOptions;
    auto* exportCmd = app.add_subcommand("export", "Copy one file part of an internal file or bank file into a database");
    exportCmd->add_option("IN", exportOptions.input, "Internal file, or a bank file (converted first)")->required();
    exportCmd->add_option("DB", exportOptions.database, "Database file to create")->required();
    exportCmd->add_option("--part", exportOptions.part, "File part, counted from 1")->required();
    exportCmd->add_flag("--force", exportOptions.force, "Replace an existing database");
    exportCmd->add_option("--type", exportOptions.types, "For a bank file: file type (default: identify)")
        ->allow_extra_args(false);
    exportCmd->footer("Example: kado export payments.txt payments.db --part 1");

    std::string fieldsType, fieldsFormat = "text";
    auto* fields = app.add_subcommand("fields", "List the fields of a file type with their records, positions and rules");
    fields->add_option("--type", fieldsType, "File type")->required();
    fields->add_option("--format", fieldsFormat, "text (tab-separated) or json")->check(CLI::IsMember({"text", "json"}));

    // The first word that is no option nor an option's value names the command; an unknown one
    // is told as such rather than as a missing command.
    const CLI::App* commands[] = {help, types, identify, convertCmd, check, revalidate, report, exportCmd, fields};
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // These two options may stand before the command and take the next word as their value.
        // Stepping over it keeps "kado --lang sv convert a.txt" from reading "sv" as the command.
        // The form "--lang=sv" is one word starting with '-', and the test below skips it.
        if (word == "--index" || word == "--lang") {
            ++i;
            continue;
        }
        if (word.empty() || word[0] == '-') continue;
        std::string known;
        for (const CLI::App* command : commands) {
            if (command->get_name() == word) known = word;
        }
        // The message lists the names from the same array that was searched, so the two agree when
        // a command is added.
        if (known.empty()) {
            std::cerr << "kado: unknown command '" << word << "'; the commands are:";
            for (const CLI::App* command : commands) std::cerr << ' ' << command->get_name();
            std::cerr << "\n";
            return kExitUsage;
        }
        // "help COMMAND" is answered here: the parser would take COMMAND for a second command.
        if (known == "help") {
            // Only the word right after "help" is looked at. "kado help convert" prints the help
            // of convert, while "kado help" alone, or help followed by an option, falls through to
            // the general help.
            helpTopic = i + 1 < argc ? argv[i + 1] : "";
            for (const CLI::App* command : commands)
                if (command->get_name() == helpTopic && command != help) {
                    std::cout << command->help("kado");
                    return kExitOk;
                }
            if (!helpTopic.empty() && helpTopic[0] != '-') {
                std::cerr << "kado: unknown command '" << helpTopic << "'\n";
                return kExitUsage;
            }
            std::cout << app.help();
            return kExitOk;
        }
        // The first command word ends the search. The words after it are file names and options
        // that may look like anything, and the parser judges them.
        break;
    }

    try {
        // The parser reports through exceptions, and it does so for --help and --version as well
        // as for bad arguments. app.exit prints the matching text and returns zero for the first
        // two.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version end well; every other argument problem is a usage error.
        return app.exit(e) == 0 ? kExitOk : kExitUsage;
    }

    // The language is set before any command runs, so that engine messages come out in it from the
    // start. Without --lang neither line applies and the engine keeps the language it has.
    if (lang == "sv") kado::setInterfaceLanguage(kado::Language::Swedish);
    if (lang == "en") kado::setInterfaceLanguage(kado::Language::English);

    // A path given with --index is used or refused, with no fall back to the delivered file; a
    // mistyped path would otherwise go unnoticed and other rule books would be used.
    if (!index.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(index, ec)) {
            std::cerr << "kado: index file '" << index << "' not found\n";
            return kExitUsage;
        }
        common.indexFile = index;
    } else {
        common.indexFile = findIndexFile(programFolder());
    }
    // Only the search can leave the path empty, since a given path was checked above. The list
    // printed here comes from the same function that the search walks, so it shows the places
    // really tried.
    if (common.indexFile.empty()) {
        std::cerr << "kado: no index file found; looked at:\n";
        for (const auto& place : indexFileCandidates(programFolder())) std::cerr << "  " << place << '\n';
        std::cerr << "give one with --index\n";
        return kExitUsage;
    }

    std::ostream& out = std::cout;
    std::ostream& err = std::cerr;
    // A subcommand tests true when the parser met it on the command line. Exactly one is required,
    // so at most one of these branches is taken and their order does not matter.
    if (*types) return runTypes(common, out, err);
    if (*identify) return runIdentify(common, identifyFiles, out, err);
    if (*convertCmd) {
        convert.validate = !noValidate;
        convert.format = format == "jsonl" ? OutputFormat::JsonLines
                         : format == "csv" ? OutputFormat::Csv
                                           : OutputFormat::Xml;
        // The delimiter is checked here and not by a parser rule, because "tab" has to be
        // translated as well. The check comes before runConvert, so a bad one stops the command
        // before any input is opened, whatever the output format.
        if (!parseDelimiter(delimiter, convert.delimiter)) {
            std::cerr << "kado convert: --delimiter takes one character or 'tab'\n";
            return kExitUsage;
        }
        convert.decimalMark = decimal == "comma" ? ',' : '.';
        convert.progress = ProgressBar::stderrIsTerminal();
        return runConvert(common, convert, out, err);
    }
    if (*check) return runCheck(common, checkOptions, out, err);
    if (*revalidate) return runRevalidate(common, revalidateIn, revalidateOut, revalidateStrict, out, err);
    if (*report) return runReport(common, reportIn, reportType, listFormat(reportFormat), out, err);
    if (*exportCmd) return runExport(common, exportOptions, out, err);
    if (*fields) return runFields(common, fieldsType, listFormat(fieldsFormat), out, err);
    // The parser insists on a command and help has been answered earlier, so this is the fallback
    // for a command that is declared but has no branch above.
    return kExitUsage;
}

}  // namespace

// By the time the handler runs, the locals of runKado have been destroyed, which gives back the
// memory they held before the message text is built.
int main(int argc, char** argv) {
    try {
        return runKado(argc, argv);
    } catch (const std::bad_alloc&) {
        // Running out of memory anywhere in a command ends in the engine's numbered message.
        std::cerr << "kado: " << (kado::interfaceLanguage() == kado::Language::Swedish ? "fel " : "error ")
                  << kado::msg::kOutOfMemory << ": "
                  << lumora::text::toUtf8(kado::messageText(kado::msg::kOutOfMemory)) << '\n';
        return kExitEngineError;
    }
}
