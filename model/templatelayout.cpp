/*
 * Reads and writes the panel layout of a template profile, and checks it against the numbering
 * rules before either direction accepts it. Reading fills a TemplateLayout from [Common] and each
 * [Panel<n>] section, then runs layoutNumberingError; ReadTemplateContent adds one window record
 * per window and fails as a whole if any section does not convert. Writing validates first, clears
 * the file, then writes [Common] and each panel, letting a callback place a window section right
 * after the panel that shows it. panelScreenRect turns a panel's container-relative corner into
 * screen coordinates, which WriteTemplateContent stores as each window's rectangle.
 */
#include "model/templatelayout.h"

#include "core/playwindows.h"
#include "core/profilefile.h"
#include "model/converterror.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace quorvel {
namespace {

const QString Common = QStringLiteral("Common");

QString panelName(int number) { return QStringLiteral("Panel%1").arg(number); }

// Only the six PanelAlign values, 0 to 5, are accepted; anything else yields nullopt, so the
// reader can refuse the section.
std::optional<PanelAlign> alignFromValue(int value)
{
    if (value < 0 || value > 5)
        return std::nullopt;
    return static_cast<PanelAlign>(value);
}

// "Panel<m>" names panel m; any other name is the screen itself, whatever
// name the template window bore when the file was written.
int parentNumber(const QString& name)
{
    // Static, so the pattern is compiled once. It is anchored and case-insensitive: "panel3" gives
    // 3, while "Panel3x" or "ModelForm" gives 0, the screen.
    static const QRegularExpression panel(QStringLiteral("\\APanel(\\d+)\\z"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto match = panel.match(name.trimmed());
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const int number = match.captured(1).toInt(&ok);
    // Digits too many for an int fail toInt and give -1, which layoutNumberingError refuses as a
    // parent that is not a lower-numbered panel.
    return ok ? number : -1;
}

QString refused(const QString& reason)
{
    // Every refusal reason is wrapped in the same translated prefix, so callers get one message
    // form whichever rule broke.
    return QCoreApplication::translate("TemplateLayout", "模板文件有误：%1").arg(reason);
}

} // namespace

QString layoutNumberingError(const TemplateLayout& layout)
{
    // Checks run in order and the first failure is returned. The whole-layout checks come before
    // the per-panel loop, so the arrays below can be sized from windowsNumber and the panel count.
    if (layout.width <= 0 || layout.height <= 0)
        return refused(QCoreApplication::translate("TemplateLayout", "屏幕尺寸%1×%2无效")
                           .arg(layout.width)
                           .arg(layout.height));
    if (layout.panels.empty())
        return refused(QCoreApplication::translate("TemplateLayout", "没有任何面板"));
    const int panelCount = int(layout.panels.size());
    // This is tested before the panel count, so an oversized window count reports the terminal's
    // limit rather than a mismatch.
    if (layout.windowsNumber > MaxPlayWindows)
        return refused(QCoreApplication::translate("TemplateLayout", "窗口数%1超过终端能播放的%2个")
                           .arg(layout.windowsNumber)
                           .arg(MaxPlayWindows));
    // Each window needs its own panel: for example, 3 windows need at least 3 panels, and 0
    // windows are refused.
    if (layout.windowsNumber < 1 || layout.windowsNumber > panelCount)
        return refused(QCoreApplication::translate("TemplateLayout", "窗口数%1与面板数%2不符")
                           .arg(layout.windowsNumber)
                           .arg(panelCount));

    // shownBy[w] holds the number of the panel showing window w, or 0 while none does;
    // hasChildren[n] marks panels that contain another. Both are indexed from 1, and slot 0 is
    // unused.
    std::vector<int> shownBy(size_t(layout.windowsNumber) + 1, 0);
    std::vector<bool> hasChildren(size_t(panelCount) + 1, false);
    for (int i = 0; i < panelCount; ++i) {
        const PanelLayout& panel = layout.panels[size_t(i)];
        const int n = i + 1;
        // Panels must be numbered 1..P in vector order, so from here on panels[i] is panel i + 1.
        if (panel.number != n)
            return refused(QCoreApplication::translate("TemplateLayout", "第%1个面板的编号是%2")
                               .arg(n)
                               .arg(panel.number));
        if (panel.width < 0 || panel.height < 0)
            return refused(
                QCoreApplication::translate("TemplateLayout", "Panel%1的尺寸为负").arg(n));
        // A parent must be 0 (the screen) or a lower number, which rules out cycles: panel 3 may
        // sit in panel 1 or 2, never in 3 or 4. It also ensures the container indexed below has
        // already been checked.
        if (panel.parent < 0 || panel.parent >= n)
            return refused(QCoreApplication::translate("TemplateLayout",
                                                       "Panel%1的容器Panel%2不是编号更小的面板")
                               .arg(n)
                               .arg(panel.parent));
        if (panel.parent > 0) {
            const PanelLayout& container = layout.panels[size_t(panel.parent - 1)];
            // A panel that shows a window is a leaf and cannot also hold panels.
            if (container.showId != 0)
                return refused(QCoreApplication::translate("TemplateLayout",
                                                           "Panel%1显示窗口%2，不能容纳Panel%3")
                                   .arg(panel.parent)
                                   .arg(container.showId)
                                   .arg(n));
            hasChildren[size_t(panel.parent)] = true;
        }
        if (panel.showId < 0 || panel.showId > layout.windowsNumber)
            return refused(
                QCoreApplication::translate("TemplateLayout", "Panel%1显示的窗口%2超出窗口数%3")
                    .arg(n)
                    .arg(panel.showId)
                    .arg(layout.windowsNumber));
        if (panel.showId > 0) {
            int& shown = shownBy[size_t(panel.showId)];
            // A window shown twice is refused with both panels named. For example, if panels 2 and
            // 4 both have ShowId 1, the message names window 1, Panel2 and Panel4.
            if (shown != 0)
                return refused(QCoreApplication::translate("TemplateLayout",
                                                           "窗口%1同时由Panel%2和Panel%3显示")
                                   .arg(panel.showId)
                                   .arg(shown)
                                   .arg(n));
            shown = n;
        }
    }
    // Every window 1..N must have a panel; together with the duplicate check above, each window
    // ends up with exactly one.
    for (int w = 1; w <= layout.windowsNumber; ++w) {
        if (shownBy[size_t(w)] == 0)
            return refused(
                QCoreApplication::translate("TemplateLayout", "没有面板显示窗口%1").arg(w));
    }
    for (int n = 1; n <= panelCount; ++n) {
        // A panel that shows nothing must contain something, so no empty leaf survives.
        if (layout.panels[size_t(n - 1)].showId == 0 && !hasChildren[size_t(n)])
            return refused(
                QCoreApplication::translate("TemplateLayout", "Panel%1既不显示窗口也不容纳其他面板")
                    .arg(n));
    }
    return {};
}

std::optional<TemplateLayout> ReadTemplateLayout(const ProfileFile& ini, QString* error)
{
    // Stores the reason only when the caller passed somewhere to put it, and always yields
    // nullopt.
    auto fail = [&](const QString& reason) -> std::optional<TemplateLayout> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    TemplateLayout layout;
    // The screen size is clamped into ±MaxTemplateCoordinate when read; a size of zero or less is
    // still refused by the numbering check.
    const auto bounded = [](int value) {
        return std::clamp(value, -MaxTemplateCoordinate, MaxTemplateCoordinate);
    };
    layout.width = bounded(ini.readInteger(Common, u"Width", 800));
    layout.height = bounded(ini.readInteger(Common, u"Height", 600));
    // A missing count reads as 0, which the numbering check refuses.
    layout.windowsNumber = ini.readInteger(Common, u"Windows Number", 0);
    layout.syncGroup = ini.readString(Common, u"Sync Group").trimmed();
    const int panelCount = ini.readInteger(Common, u"Panels Number", 0);
    // Every panel needs a section of its own, which bounds the count too.
    if (panelCount > int(ini.sections().size()))
        return fail(
            refused(QCoreApplication::translate("TemplateLayout", "面板数%1多于文件中的段数")
                        .arg(panelCount)));

    // Panels are read in number order, so each one's vector position matches its number, the first
    // rule the numbering check tests.
    for (int n = 1; n <= panelCount; ++n) {
        const QString section = panelName(n);
        if (!ini.sectionExists(section))
            return fail(
                refused(QCoreApplication::translate("TemplateLayout", "缺少[%1]段").arg(section)));
        PanelLayout panel;
        panel.number = n;
        WindowRect r;
        // A malformed rectangle throws ConvertError, and its message becomes the refusal reason as
        // it stands, without the refusal prefix.
        try {
            r = parseRectangle(ini.readString(section, u"Rectangle", QStringLiteral("0,0,0,0")));
        } catch (const ConvertError& e) {
            return fail(e.message());
        }
        panel.left = r.Left;
        panel.top = r.Top;
        // A panel's stored rectangle holds left, top, width and height, so the parsed Right and
        // Bottom are taken as sizes here.
        panel.width = r.Right;
        panel.height = r.Bottom;
        // A missing Parent reads as ScreenName, which parentNumber maps to 0.
        panel.parent = parentNumber(ini.readString(section, u"Parent", ScreenName));
        const auto align = alignFromValue(ini.readInteger(section, u"Align", 0));
        if (!align)
            return fail(refused(
                QCoreApplication::translate("TemplateLayout", "[%1]的Align值无效").arg(section)));
        panel.align = *align;
        panel.showId = ini.readInteger(section, u"ShowId", 0);
        panel.hasSplitter = ini.readBool(section, u"Has Splitter", false);
        // Splitter Align is read and validated only when the panel has a splitter; otherwise it
        // stays None.
        if (panel.hasSplitter) {
            const auto splitterAlign = alignFromValue(ini.readInteger(section, u"Splitter Align", 0));
            if (!splitterAlign)
                return fail(refused(
                    QCoreApplication::translate("TemplateLayout", "[%1]的Splitter Align值无效")
                        .arg(section)));
            panel.splitterAlign = *splitterAlign;
        }
        layout.panels.push_back(panel);
    }
    // The structural rules run only after every panel is read, since they relate panels to one
    // another.
    if (const QString reason = layoutNumberingError(layout); !reason.isEmpty())
        return fail(reason);
    return layout;
}

std::optional<TemplateContent> ReadTemplateContent(const ProfileFile& ini, QString* error)
{
    // On failure ReadTemplateLayout has already set error.
    auto layout = ReadTemplateLayout(ini, error);
    if (!layout)
        return std::nullopt;
    TemplateContent content;
    content.layout = std::move(*layout);
    // Window sections are read only after the layout has passed, and any ConvertError abandons the
    // whole content.
    try {
        for (int w = 1; w <= content.layout.windowsNumber; ++w) {
            // One record for each window number 1..windowsNumber, keyed by that number.
            WindowRecPtr rec = NewWindowRec();
            ReadWindowSection(*rec, ini, w);
            content.windows.emplace(w, std::move(rec));
        }
    } catch (const ConvertError& e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
    return content;
}

bool WriteTemplateLayout(ProfileFile& ini, const TemplateLayout& layout,
                         const std::function<void(ProfileFile&, const PanelLayout&)>& writeWindow,
                         QString* error)
{
    // Validation comes before clear, so a refused layout leaves ini untouched.
    if (const QString reason = layoutNumberingError(layout); !reason.isEmpty()) {
        if (error)
            *error = reason;
        return false;
    }
    // Clearing drops every earlier section, such as panels beyond the new count, which would
    // otherwise linger.
    ini.clear();
    ini.writeInteger(Common, u"Width", layout.width);
    ini.writeInteger(Common, u"Height", layout.height);
    ini.writeInteger(Common, u"Windows Number", layout.windowsNumber);
    ini.writeInteger(Common, u"Panels Number", int(layout.panels.size()));
    // Written trimmed and only when non-empty; reading trims too, so the value round-trips.
    if (!layout.syncGroup.trimmed().isEmpty())
        ini.writeString(Common, u"Sync Group", layout.syncGroup.trimmed());
    for (const PanelLayout& panel : layout.panels) {
        const QString section = panelName(panel.number);
        ini.writeString(section, u"Rectangle",
                        QStringLiteral("%1,%2,%3,%4")
                            .arg(panel.left)
                            .arg(panel.top)
                            .arg(panel.width)
                            .arg(panel.height));
        // The screen parent is written as ScreenName, and any name that is not Panel<m> reads back
        // as 0.
        ini.writeString(section, u"Parent", panel.parent == 0 ? ScreenName : panelName(panel.parent));
        ini.writeInteger(section, u"Align", int(panel.align));
        ini.writeInteger(section, u"ShowId", panel.showId);
        ini.writeBool(section, u"Has Splitter", panel.hasSplitter);
        if (panel.hasSplitter)
            ini.writeInteger(section, u"Splitter Align", int(panel.splitterAlign));
        // The callback runs right after each showing panel's own keys, so the window section
        // follows the panel that shows it.
        if (panel.showId != 0 && writeWindow)
            writeWindow(ini, panel);
    }
    return true;
}

bool WriteTemplateContent(ProfileFile& ini, const TemplateContent& content, QString* error)
{
    return WriteTemplateLayout(
        ini, content.layout,
        [&](ProfileFile& file, const PanelLayout& panel) {
            const auto found = content.windows.find(panel.showId);
            // A window missing from the map is skipped, and no section is written for it.
            if (found == content.windows.end())
                return;
            // The window's stored rectangle is the panel's position on the screen, not the
            // record's own Rect.
            WriteWindowSection(file, panel.showId, panelScreenRect(content.layout, panel.number),
                               found->second.get());
        },
        error);
}

WindowRect panelScreenRect(const TemplateLayout& layout, int number)
{
    // A number outside 1..P gives a default-constructed rectangle.
    if (number < 1 || number > int(layout.panels.size()))
        return {};
    const PanelLayout& panel = layout.panels[size_t(number - 1)];
    // Summed wide: panels nested deep enough could carry a corner far off.
    qint64 left = panel.left;
    qint64 top = panel.top;
    // Containers have lower numbers; the walk stops at any that does not.
    for (int below = number, p = panel.parent; p > 0 && p < below;
         below = p, p = layout.panels[size_t(p - 1)].parent) {
        // For example, panel 3 at (10,20) inside panel 1 at (100,50) on the screen has its corner
        // at (110,70).
        left += layout.panels[size_t(p - 1)].left;
        top += layout.panels[size_t(p - 1)].top;
    }
    // The wide sums are clamped back into the template range, which also brings them back into
    // int.
    const auto bounded = [](qint64 value) {
        return int(std::clamp<qint64>(value, -MaxTemplateCoordinate, MaxTemplateCoordinate));
    };
    const int boundedLeft = bounded(left);
    const int boundedTop = bounded(top);
    // Here the third and fourth values are edges, not sizes: a corner of (110,70) with a size of
    // 200×100 gives (110,70,310,170).
    return {boundedLeft, boundedTop, bounded(qint64(boundedLeft) + panel.width),
            bounded(qint64(boundedTop) + panel.height)};
}

} // namespace quorvel
