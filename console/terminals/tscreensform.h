#pragma once

#include "client/clientoptions.h"
#include "console/terminals/fetchlink.h"
#include "client/termitem.h"
#include "client/termscreenshot.h"

#include <QDateTime>
#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QGridLayout;
class QPushButton;
class QScrollArea;
class QThreadPool;
class QTimer;

namespace quorvel
{

class ScreenTile;

// "查看屏幕": a picture of each chosen terminal's screen, one tile per
// terminal. Not modal: the terminal list goes on working beside it.
//
// Pictures are fetched on worker threads, a few at a time, so the window
// and the list stay responsive however many terminals are shown; a tile
// whose fetch is still under way is passed over by the next refresh rather
// than asked twice. Closing the window cancels its fetches; it never waits
// for one.
class TScreensForm : public QWidget
{
    Q_OBJECT
public:
    // Terminals fetched at once: enough to keep a network busy, few enough
    // that a hundred silent terminals do not take a hundred threads.
    static constexpr int FetchesAtOnce = 4;
    static constexpr int AutoRefreshMs = 10000;

    TScreensForm(const ClientOptions& options, const std::vector<TermItem>& terms,
                 QWidget* parent = nullptr);
    ~TScreensForm() override;

    // Takes new pictures of every terminal whose last fetch has ended.
    void Button1Click();
    // Fetches still under way.
    int fetching() const { return m_fetching; }
    const std::vector<ScreenTile*>& tiles() const { return m_tiles; }
    // The full-size window of tile `index` (opened by a double click).
    QWidget* showFullSize(int index);

    QPushButton* refreshButton() const { return Button1; }
    QCheckBox* autoRefreshBox() const { return CheckBox1; }
    QTimer* autoRefreshTimer() const { return Timer1; }

signals:
    // Every fetch of a refresh has come back.
    void fetched();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Term {
        QString id;
        QString address;
        bool busy = false;
    };

    void fetch(int index);
    void fetchDone(int index, const TermScreenshot& shot, QSize fullSize, const QImage& thumbnail,
                   const QDateTime& taken);
    void layoutTiles();

    ClientOptions m_options;
    std::vector<Term> m_terms;
    std::vector<ScreenTile*> m_tiles;
    FetchLink<TScreensForm> m_link{this};
    int m_fetching = 0;
    int m_columns = 0;

    QPushButton* Button1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QTimer* Timer1 = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
};

} // namespace quorvel
