/*
 * Reads and writes one [Window<n>] section of a template profile. Reading checks the play mode,
 * clamps margins and rectangle values into the template coordinate range, reads an optional wall
 * tile and collects sources until the first gap; failures are thrown as ConvertError for the
 * caller to report. Writing takes the rectangle from the caller rather than from the record, and
 * leaves out KeepAspect when false and the wall keys when there is no wall.
 */
#include "model/windowrec.h"

#include "core/commatext.h"
#include "core/playwindows.h"
#include "core/profilefile.h"
#include "model/converterror.h"

#include <QCoreApplication>
#include <algorithm>

namespace quorvel {

namespace {

// The order matches the fields array in readWallTile, so WallKeys[i] fills fields[i].
const char16_t* const WallKeys[] = {u"Wall Columns", u"Wall Rows", u"Wall Column", u"Wall Row",
                                    u"Wall Bezel"};

// A window is a wall tile when any of the wall keys is there; keys left out
// beside it read as a one-screen wall's (1, and no bezel). Unlike the older
// keys, a value that is not an integer is refused rather than read as its
// default: a wall screen that quietly shows another tile is worse than one
// that says why it shows nothing.
std::optional<WallTile> readWallTile(const ProfileFile& ini, const QString& section,
                                     int windowNumber, const WindowRect& rect)
{
    const bool present = std::any_of(std::begin(WallKeys), std::end(WallKeys), [&](auto key) {
        return ini.valueExists(section, QStringView(key));
    });
    if (!present)
        return std::nullopt;
    WallTile tile;
    // Pointers let one loop store each present key into its field; absent keys keep WallTile's
    // defaults.
    int* fields[] = {&tile.Columns, &tile.Rows, &tile.Column, &tile.Row, &tile.Bezel};
    for (int i = 0; i < 5; ++i) {
        const QStringView key(WallKeys[i]);
        if (!ini.valueExists(section, key))
            continue;
        const QString text = ini.readString(section, key);
        // For example, "Wall Columns=two" throws, naming the window, key and text, rather than
        // falling back to 1.
        if (!ProfileFile::parseInteger(text, fields[i]))
            throw ConvertError(QCoreApplication::translate("quorvel::WindowRec",
                                                           "窗口%1的“%2”值“%3”不是有效的整数")
                                   .arg(windowNumber)
                                   .arg(key.toString(), text));
    }
    // The assembled tile is checked against the window's rectangle, so a bezel larger than the
    // window is refused here.
    if (const auto problem = wallTileProblem(tile, rect))
        throw ConvertError(
            QCoreApplication::translate("quorvel::WindowRec", "窗口%1的拼接屏设置无效：%2")
                .arg(windowNumber)
                .arg(*problem));
    return tile;
}

} // namespace

WindowRecPtr NewWindowRec() { return std::make_unique<WINDOW_REC>(); }

void FreeWindowRec(WindowRecPtr& rec) { rec.reset(); }

QString windowSectionName(int windowNumber) { return QStringLiteral("Window%1").arg(windowNumber); }

WindowRect parseRectangle(const QString& text)
{
    const QStringList items = splitCommaText(text);
    // Items beyond the fourth are ignored; fewer than four throw.
    if (items.size() < 4)
        throw ConvertError(QCoreApplication::translate("quorvel::WindowRec",
                                                       "矩形“%1”无法识别：应有四个以逗号分隔的整数")
                               .arg(text));
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!ProfileFile::parseInteger(items[i], &values[i]))
            throw ConvertError(
                QCoreApplication::translate("quorvel::WindowRec", "矩形“%1”中的“%2”不是有效的整数")
                    .arg(text, items[i]));
    }
    // Clamping comes after parsing, so a large but valid integer is pinned to
    // ±MaxTemplateCoordinate rather than refused.
    for (int& value : values)
        value = std::clamp(value, -MaxTemplateCoordinate, MaxTemplateCoordinate);
    return {values[0], values[1], values[2], values[3]};
}

void WriteWindowSection(ProfileFile& ini, int windowNumber, const WindowRect& screenRect,
                        const WINDOW_REC* rec)
{
    // A null record writes nothing, leaving no section for that window.
    if (!rec)
        return;
    const QString section = windowSectionName(windowNumber);
    ini.writeInteger(section, u"Mode", rec->Mode);
    ini.writeInteger(section, u"Effect", rec->Effect);
    // The key is spelled the same here and in ReadWindowSection; changing only one side would lose
    // the setting on the next read.
    ini.writeBool(section, u"RandomEeffect", rec->RandomEffect);
    ini.writeInteger(section, u"Speed", rec->Speed);
    ini.writeString(section, u"Rectangle",
                    QStringLiteral("%1,%2,%3,%4")
                        .arg(screenRect.Left)
                        .arg(screenRect.Top)
                        .arg(screenRect.Right)
                        .arg(screenRect.Bottom));
    ini.writeInteger(section, u"HorizMargin", rec->HorizMargin);
    ini.writeInteger(section, u"VertMargin", rec->VertMargin);
    ini.writeString(section, u"Font", FontToSpec(rec->Font));
    ini.writeBool(section, u"Loop", rec->Loop);
    ini.writeInteger(section, u"BgColor", rec->BgColor);
    // Written only when true; reading defaults it to false, so the result is the same.
    if (rec->KeepAspect)
        ini.writeBool(section, u"KeepAspect", true);
    if (rec->Wall) {
        ini.writeInteger(section, u"Wall Columns", rec->Wall->Columns);
        ini.writeInteger(section, u"Wall Rows", rec->Wall->Rows);
        ini.writeInteger(section, u"Wall Column", rec->Wall->Column);
        ini.writeInteger(section, u"Wall Row", rec->Wall->Row);
        ini.writeInteger(section, u"Wall Bezel", rec->Wall->Bezel);
    }
    // Sources are written as Source_0, Source_1 and onward in order, the numbering
    // ReadWindowSection walks.
    for (qsizetype k = 0; k < rec->Sources.size(); ++k)
        ini.writeString(section, QStringLiteral("Source_%1").arg(k), rec->Sources[k]);
}

void ReadWindowSection(WINDOW_REC& rec, const ProfileFile& ini, int windowNumber)
{
    const QString section = windowSectionName(windowNumber);
    // A missing Mode reads as text; any value outside the enum is refused rather than stored.
    const int mode = ini.readInteger(section, u"Mode", pmText);
    const auto playMode = playModeFromValue(mode);
    if (!playMode)
        throw ConvertError(
            QCoreApplication::translate("quorvel::WindowRec", "窗口%1的播放模式%2无效")
                .arg(windowNumber)
                .arg(mode));
    rec.Mode = *playMode;
    rec.Effect = ini.readInteger(section, u"Effect", 0);
    // A missing value reads as true, although the writer always stores one.
    rec.RandomEffect = ini.readBool(section, u"RandomEeffect", true);
    rec.Speed = ini.readInteger(section, u"Speed", 50);
    rec.HorizMargin = std::clamp(ini.readInteger(section, u"HorizMargin", 0),
                                 -MaxTemplateCoordinate, MaxTemplateCoordinate);
    rec.VertMargin = std::clamp(ini.readInteger(section, u"VertMargin", 0), -MaxTemplateCoordinate,
                                MaxTemplateCoordinate);
    rec.Loop = ini.readBool(section, u"Loop", true);
    rec.BgColor = ini.readInteger(section, u"BgColor", clBlack);
    rec.KeepAspect = ini.readBool(section, u"KeepAspect", false);

    SpecToFont(ini.readString(section, u"Font", TemplateDefaultFontSpec), rec.Font);
    // The rectangle is read before the wall tile, which is checked against it; a malformed
    // rectangle throws ConvertError.
    rec.Rect = parseRectangle(ini.readString(section, u"Rectangle", QStringLiteral("0,0,0,0")));

    rec.Wall = readWallTile(ini, section, windowNumber, rec.Rect);

    // Reading starts at Source_0 and stops at the first missing or empty item, so a gap hides
    // every later source: Source_0 and Source_2 give one item. Items are appended to whatever rec
    // already holds.
    for (int k = 0;; ++k) {
        const QString item = ini.readString(section, QStringLiteral("Source_%1").arg(k));
        if (item.isEmpty())
            break;
        rec.Sources.append(item);
    }
}

} // namespace quorvel
