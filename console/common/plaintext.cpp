/*
 * Makes outside text display literally: tooltips get it escaped as whitespace-preserving rich
 * text, and notices get markup characters swapped for full-width look-alikes.
 */
#include "console/common/plaintext.h"

#include <QTextDocument>

namespace quorvel::plaintext
{

QString toolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QString notice(const QString& text)
{
    QString shown = text;
    shown.replace(u'<', u'\uFF1C');
    shown.replace(u'>', u'\uFF1E');
    shown.replace(u'&', u'\uFF06');
    return shown;
}

} // namespace quorvel::plaintext
