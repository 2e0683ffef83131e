/*
 * Registers application-wide font substitutions so that each listed face name, in its native and
 * romanised spellings, falls back to the given installed families.
 */
#include "model/cjkfonts.h"

#include <QFont>
#include <QStringList>

namespace quorvel {

void installCjkFontSubstitutions()
{
    const QStringList kai = {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW")};
    const QStringList ming = {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW")};
    const QStringList hei = {QStringLiteral("WenQuanYi Micro Hei")};
    struct Face {
        const char16_t* name;
        // Refers to the local lists above, which outlive the loop that reads them.
        const QStringList& substitutes;
    };
    const Face faces[] = {
        {u"楷体_GB2312", kai}, {u"楷体", kai},   {u"KaiTi_GB2312", kai}, {u"KaiTi", kai},
        {u"宋体", ming},       {u"新宋体", ming}, {u"SimSun", ming},       {u"NSimSun", ming},
        {u"黑体", hei},        {u"SimHei", hei},
    };
    for (const Face& face : faces)
        QFont::insertSubstitutions(QString::fromUtf16(face.name), face.substitutes);
}

} // namespace quorvel
