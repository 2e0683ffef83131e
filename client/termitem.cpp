/*
 * Applies a terminal's hello reply to its list entry and turns its play status and screen state
 * into display text.
 */
#include "client/termitem.h"

#include "core/wire.h"

#include <QCoreApplication>

namespace quorvel
{

void TermItem::setHelloReply(bool answered, const QString& reply,
                             std::optional<wire::ScreenState> screen)
{
    // With no answer, the screen, health and HealthUnsupported are cleared; with an answer, Screen
    // takes whatever came, nullopt included.
    Online = answered;
    Screen = answered ? screen : std::nullopt;
    if (!answered) {
        Health.reset();
        HealthUnsupported = false;
    }
    // An answered reply counts as playing unless it equals the wire standby text.
    if (!answered)
        Status = TermStatus::Offline;
    else if (reply == QLatin1String(wire::Standby))
        Status = TermStatus::Stopped;
    else
        Status = TermStatus::Playing;
}

QString StatusText(TermStatus status)
{
    switch (status) {
    case TermStatus::Stopped:
        return QCoreApplication::translate("TermItem", "停止");
    case TermStatus::Playing:
        return QCoreApplication::translate("TermItem", "播放");
    case TermStatus::Offline:
        return QStringLiteral("--");
    }
    // Reached only for a value outside the named cases.
    return {};
}

QString ScreenText(const TermItem& item)
{
    // Offline terminals get no screen text; an online one with no reported screen gets a marker of
    // its own.
    if (!item.Online)
        return {};
    if (!item.Screen)
        return QCoreApplication::translate("TermItem", "未知");
    // Both on states read the same, while the off states tell plan from hand.
    switch (*item.Screen) {
    case wire::ScreenState::OnByPlan:
    case wire::ScreenState::OnByHand:
        return QCoreApplication::translate("TermItem", "开");
    case wire::ScreenState::OffByPlan:
        return QCoreApplication::translate("TermItem", "关（计划）");
    case wire::ScreenState::OffByHand:
        return QCoreApplication::translate("TermItem", "关（手动）");
    }
    return {};
}

} // namespace quorvel
