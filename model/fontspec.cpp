/*
 * Writes and reads font spec strings. FontToSpec always quotes the face, doubles any quote in it
 * and lists the set styles as fixed words. SpecToFont splits the spec on '/' and checks the part
 * count, size and colour before it touches the font, so a throw leaves the font as it was.
 */
#include "model/fontspec.h"

#include "model/converterror.h"
#include "core/commatext.h"
#include "core/profilefile.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace quorvel {
namespace {

// Reading matches these words exactly against each listed style, so the writer and the reader
// share one set.
const QString WordBold = QStringLiteral("粗体");
const QString WordItalic = QStringLiteral("斜体");
const QString WordUnderline = QStringLiteral("下划线");
const QString WordStrikeOut = QStringLiteral("删除线");

int pointSizeOf(const QFont& font)
{
    if (font.pointSize() > 0)
        return font.pointSize();
    if (font.pointSizeF() > 0)
        return qRound(font.pointSizeF());
    // Pixel sizes are converted at 96 pixels per inch, so 12 px gives 9 points.
    if (font.pixelSize() > 0)
        return qRound(font.pixelSize() * 72.0 / 96.0);
    return 0;
}

} // namespace

QFont ColoredFont::defaultFont()
{
    QFont font = QGuiApplication::instance() ? QGuiApplication::font() : QFont();
    // A font with neither size set gets 9 points, so a spec never carries size 0 from here.
    if (font.pointSize() <= 0 && font.pixelSize() <= 0)
        font.setPointSize(9);
    return font;
}

QString FontToSpec(const ColoredFont& font)
{
    QStringList styles;
    if (font.font.bold())
        styles.append(WordBold);
    if (font.font.italic())
        styles.append(WordItalic);
    if (font.font.underline())
        styles.append(WordUnderline);
    if (font.font.strikeOut())
        styles.append(WordStrikeOut);
    QString face = font.font.family();
    // For example, the face a"b is written as "a""b".
    face.replace(u'"', QStringLiteral("\"\""));
    // For example, bold Arial at 12 points in colour 255 gives "\"Arial\"/[粗体]/12/255".
    return QStringLiteral("\"%1\"/[%2]/%3/%4")
        .arg(face, styles.join(u','))
        .arg(pointSizeOf(font.font))
        .arg(font.color);
}

void SpecToFont(const QString& spec, ColoredFont& font)
{
    const QStringList parts = splitDelimited(spec, u'/');
    if (parts.size() < 4)
        throw ConvertError(
            QCoreApplication::translate("quorvel::FontSpec",
                                        "字体“%1”无法识别：应有字体名、样式、字号和颜色四个部分")
                .arg(spec));
    int size = 0;
    if (!ProfileFile::parseInteger(parts[2], &size))
        throw ConvertError(
            QCoreApplication::translate("quorvel::FontSpec", "字体“%1”的字号“%2”不是有效的整数")
                .arg(spec, parts[2]));
    int color = 0;
    if (!ProfileFile::parseInteger(parts[3], &color))
        throw ConvertError(
            QCoreApplication::translate("quorvel::FontSpec", "字体“%1”的颜色“%2”不是有效的整数")
                .arg(spec, parts[3]));

    bool bold = false, italic = false, underline = false, strikeOut = false;
    const QString& styleText = parts[1];
    // The first and last characters are dropped as brackets without checking them; a style part
    // shorter than two characters means no styles.
    if (styleText.size() >= 2) {
        for (const QString& word : splitCommaText(QStringView(styleText).mid(1, styleText.size() - 2))) {
            // Unknown words are ignored, and a style is set if its word appears anywhere in the
            // list.
            bold = bold || word == WordBold;
            italic = italic || word == WordItalic;
            underline = underline || word == WordUnderline;
            strikeOut = strikeOut || word == WordStrikeOut;
        }
    }

    // Parts beyond the fourth are ignored.
    font.font.setFamily(parts[0]);
    // A size of 0 or less keeps the font's current size, while the colour and styles are always
    // replaced.
    if (size > 0)
        font.font.setPointSize(size);
    font.color = color;
    font.font.setBold(bold);
    font.font.setItalic(italic);
    font.font.setUnderline(underline);
    font.font.setStrikeOut(strikeOut);
}

} // namespace quorvel
