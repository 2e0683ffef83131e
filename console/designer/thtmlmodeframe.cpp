#include "console/designer/thtmlmodeframe.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvel {

THtmlModeFrame::THtmlModeFrame(QWidget* parent) : TMyFrame(parent)
{
    setObjectName(QStringLiteral("HtmlModeFrame"));
    auto* group = new QGroupBox(tr("URL-网页地址"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    EditUrl = new QLineEdit(QStringLiteral("http://"), group);
    EditUrl->setObjectName(QStringLiteral("EditUrl"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(EditUrl);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
}

void THtmlModeFrame::LoadFrom(const WINDOW_REC* rec)
{
    if (!rec || rec->Sources.isEmpty())
        return;
    EditUrl->setText(rec->Sources.constFirst());
}

void THtmlModeFrame::SaveTo(WINDOW_REC* rec)
{
    if (!rec)
        return;
    // Any extra sources in the record are dropped, so exactly one source is saved.
    rec->Sources.clear();
    rec->Sources.append(EditUrl->text());
}

bool THtmlModeFrame::isWebAddress(const QString& address)
{
    return address.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

bool THtmlModeFrame::InputComplete()
{
    const QString address = EditUrl->text();
    return !address.trimmed().isEmpty() && isWebAddress(address);
}

} // namespace quorvel
