/*
 * Fills the report area with a centred label that belongs to its Qt parent, not to the view.
 */
#include "viewer/forms/placeholder_report_view.h"

namespace lumora {

PlaceholderReportView::PlaceholderReportView(QWidget* parent)
    : m_label(new QLabel(QString::fromUtf8("Rapportvisningen är inte tillgänglig ännu."), parent))
{
    m_label->setObjectName(QStringLiteral("CRViewer"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setAutoFillBackground(true);
}

}  // namespace lumora
