#pragma once

#include "playback/foreignentryplayer.h"
#include "playback/sourcefiles.h"
#include "playback/web/flashview.h"
#include "playback/web/slideshowview.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QStackedWidget;

namespace quorvel
{

// The universal window's Flash clips and slide shows on a terminal, played
// in the terminal player's own window instead of by a viewer program:
//
//     auto entries = std::make_unique<ForeignEntries>(pictureSeconds);
//     mediaPlayer->setForeignPlayer(std::move(entries));
//
// A ".swf" (any letter case) plays once in a FlashView and is done when it
// stops, or failed when Ruffle refuses it or it cannot be loaded at all. A
// ".ppt", ".pps", ".pot" or ".lst" shows page after page, each for the
// page time, and is done after the last page; it counts as played when at
// least one page showed. Anything else cannot be played. An entry that
// cannot be tried at all reports played=false at once, so the walk goes on.
//
// A clip shows at least ClipMinimumMs, so a one-frame clip in a loop is a
// still picture rather than a reload ten times a second. A clip whose page
// has not started it after LoadLimitMs counts as failed.
class ForeignEntries final : public playback::ForeignEntryPlayer
{
public:
    static constexpr int ClipMinimumMs = 5000;
    static constexpr int LoadLimitMs = 30000;

    // `pageSeconds`: how long each slide-show page shows.
    explicit ForeignEntries(int pageSeconds);
    // Where the slide-show lists' presentations may lie (SlideShowView).
    void setSourceFiles(playback::SourceFiles files) { m_files = std::move(files); }
    ~ForeignEntries() override;

    QWidget* widget() override;
    void play(const QString& entry, std::function<void(bool played)> done) override;
    void stop() override;
    QString lastError() const override { return m_error; }

    // Made on first use; nullptr before.
    FlashView* flashView() const { return m_flash; }
    SlideShowView* slideShowView() const { return m_slides; }

private:
    enum class Kind { None, Flash, SlideShow };

    FlashView* flash();
    SlideShowView* slides();
    void playFlash(const QString& clip);
    void playSlideShow(const QString& file);
    void finish(bool played);

    // Receiver of every connection and parent of the timers: they end with
    // this object even where the widget outlives it.
    QObject m_receiver;
    QPointer<QStackedWidget> m_widget;
    QPointer<FlashView> m_flash;
    QPointer<SlideShowView> m_slides;
    int m_pageMilliseconds;
    playback::SourceFiles m_files;

    Kind m_kind = Kind::None;
    QString m_entry;
    QString m_error;
    std::function<void(bool)> m_done;
    int m_pagesShown = 0;
    QElapsedTimer m_clipShown;
    QTimer* m_hold = nullptr;      // the rest of a clip's minimum time
    QTimer* m_loadLimit = nullptr; // a clip that never starts
};

} // namespace quorvel
