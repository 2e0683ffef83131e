/*
 * Builds the dialog for one terminal's file storage: its file list, its storage figures, and
 * deleting, clearing and uploading files. Each action goes through CommandClient to the terminal's
 * IP. exchangeBroke shows the error of a failed exchange and cuts the action short. RefreshFiles
 * fetches the listing and then the disk space, with the pure helpers listingRow and storageFigures
 * turning the replies into display text. The terminal status copied at construction decides which
 * buttons are enabled. Uploads run on a worker thread while a local event loop keeps the busy
 * panel painted, and reject is refused while that panel shows.
 */
#include "console/terminals/tfilebrowsform.h"

#include "console/common/localetext.h"
#include "console/common/prompts.h"
#include "core/commatext.h"
#include "core/dostime.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Column indices. The constructor's width array is indexed by these, so they must stay in this
// order.
enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn };

QString caption()
{
    return TfileBrowsForm::tr("终端文件存储管理");
}

// Rows sort by the name text alone, as the list keeps them.
class FileRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // A plain QString comparison, so it is case-sensitive: "B.txt" sorts before "a.txt".
    bool operator<(const QTreeWidgetItem& other) const override
    {
        return text(NameColumn) < other.text(NameColumn);
    }
};

} // namespace

// A listing line is comma text: name, size and packed DOS date-time. Missing fields come through
// value() as empty strings, so a line holding only a name still gives a row with blank cells.
QStringList TfileBrowsForm::listingRow(const QString& line)
{
    const QStringList fields = splitCommaText(line);
    if (fields.isEmpty() || fields[0].isEmpty())
        return {};
    const QString& name = fields[0];
    const QString size = fields.value(1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The type is everything from the last dot, dot included: "clip.mp4" gives ".mp4", and
    // "README" gives an empty type.
    const QString type = dot >= 0 ? name.mid(dot) : QString();
    QString when;
    bool ok = false;
    const qlonglong packed = fields.value(2).toLongLong(&ok);
    // A DOS date-time packs into 32 bits, so values outside 0..0xFFFFFFFF, or text that is not a
    // number, leave the date cell empty.
    if (ok && packed >= 0 && packed <= 0xFFFFFFFFLL) {
        const QDateTime time = fromDosDateTime(uint32_t(packed));
        if (time.isValid()) {
            // Exactly midnight shows the date alone.
            when = time.time() == QTime(0, 0) ? localetext::dateText(time.date())
                                              : localetext::dateTimeText(time, true);
        }
    }
    bool sized = false;
    const qlonglong bytes = size.toLongLong(&sized);
    // A non-negative numeric size is shown as a formatted data size. Anything else is shown
    // exactly as sent.
    return {name, sized && bytes >= 0 ? localetext::dataSizeText(bytes) : size, type, when};
}

// The reply must have exactly three comma fields. The first is not read, and the second and third
// are total and free. For ",1000,400" the figures are total 1000, used 600 and free 400 bytes,
// each formatted as a data size.
QStringList TfileBrowsForm::storageFigures(const QString& reply)
{
    const QStringList fields = splitCommaText(reply);
    bool totalOk = false, freeOk = false;
    const qlonglong total = fields.value(1).toLongLong(&totalOk);
    const qlonglong free = fields.value(2).toLongLong(&freeOk);
    if (fields.size() != 3 || !totalOk || !freeOk)
        return {QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")};
    return {localetext::dataSizeText(total), localetext::dataSizeText(total - free),
            localetext::dataSizeText(free)};
}

TfileBrowsForm::TfileBrowsForm(const CommandClient& client, const TermItem& term, QWidget* parent)
    : QDialog(parent)
    , m_client(client)
    , Term(term)
{
    setObjectName(QStringLiteral("fileBrowsForm"));
    setWindowTitle(caption());

    m_header = new QLabel(this);
    m_header->setTextFormat(Qt::PlainText); // the terminal's ID
    m_header->setObjectName(QStringLiteral("Label4"));

    m_files = new QTreeWidget(this);
    m_files->setObjectName(QStringLiteral("lvFiles"));
    m_files->setRootIsDecorated(false);
    m_files->setItemsExpandable(false);
    m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_files->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_files->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_files->setHeaderLabels({tr("名称"), tr("大小"), tr("类型"), tr("修改日期")});
    // Widths in pixels for name, size, type and date, indexed by Column.
    const int widths[] = {200, 100, 100, 180};
    for (int column = NameColumn; column <= DateColumn; ++column)
        m_files->setColumnWidth(column, widths[column]);
    m_files->headerItem()->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    // Sorting is on but the headers cannot be clicked, so the list always stays in ascending name
    // order through FileRow's comparison.
    m_files->setSortingEnabled(true);
    m_files->sortByColumn(NameColumn, Qt::AscendingOrder);
    m_files->header()->setSortIndicatorShown(false);
    m_files->header()->setSectionsClickable(false);
    m_files->setMinimumSize(600, 260);

    const QString figureLabels[] = {tr("全部存储空间大小："), tr("已使用存储空间大小："),
                                    tr("剩余存储空间大小：")};
    auto* figures = new QGridLayout;
    for (int i = 0; i < 3; ++i) {
        figures->addWidget(new QLabel(figureLabels[i], this), i, 0);
        m_figures[i] = new QLabel(QStringLiteral("-"), this);
        m_figures[i]->setObjectName(QStringLiteral("StaticText%1").arg(i + 1));
        m_figures[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_figures[i]->setMinimumWidth(140);
        figures->addWidget(m_figures[i], i, 1);
    }

    // Buttons are not auto-default, so Enter goes to Close, the only default button.
    const auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    m_close = button(tr("关闭"), "Button1");
    m_close->setDefault(true);
    m_clear = button(tr("全部清除"), "Button2");
    m_delete = button(tr("删除"), "Button3");
    m_delete->setEnabled(false);
    m_add = button(tr("添加"), "Button4");

    // Shown while a file goes to the terminal: a file-copy picture and a
    // running bar.
    m_busy = new QWidget(this);
    m_busy->setObjectName(QStringLiteral("Panel1"));
    auto* busyPicture = new QLabel(m_busy);
    busyPicture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogToParent).pixmap(32, 32));
    auto* busyBar = new QProgressBar(m_busy);
    busyBar->setObjectName(QStringLiteral("Animate1"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    busyBar->setRange(0, 0);
    busyBar->setTextVisible(false);
    auto* busyLayout = new QHBoxLayout(m_busy);
    busyLayout->addWidget(busyPicture);
    busyLayout->addWidget(new QLabel(tr("正在上传文件..."), m_busy));
    busyLayout->addWidget(busyBar, 1);
    m_busy->hide();

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_close);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_add);
    buttons->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(figures);
    bottom->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_files, 1);
    middle->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_header);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    layout->addWidget(m_busy);

    // The default picker. setFilePicker can replace it, and an empty result means cancel.
    m_picker = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, tr("添加"), QString(),
                                            QStringLiteral("All Files (*)"));
    };
    connect(m_files, &QTreeWidget::itemSelectionChanged, this, &TfileBrowsForm::lvFilesClick);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_clear, &QPushButton::clicked, this, &TfileBrowsForm::Button2Click);
    connect(m_delete, &QPushButton::clicked, this, &TfileBrowsForm::Button3Click);
    connect(m_add, &QPushButton::clicked, this, &TfileBrowsForm::Button4Click);

    FormShow();
}

void TfileBrowsForm::FormShow()
{
    m_header->setText(
        tr("终端ID：%1    IP：%2    状态：%3").arg(Term.ID, Term.IP, StatusText(Term.Status)));
    // While the terminal is playing, clear and add stay disabled. Delete also needs the status
    // Stopped, which lvFilesClick checks.
    const bool playing = Term.Status == TermStatus::Playing;
    m_clear->setEnabled(!playing);
    m_add->setEnabled(!playing);
    RefreshFiles();
    m_busy->hide();
}

// Only Failed and FileError count as broken. Any other status that is not a success returns false
// with no message, and callers then simply skip their success path.
bool TfileBrowsForm::exchangeBroke(const CommandResult& result)
{
    if (result.status != CommandStatus::Failed && result.status != CommandStatus::FileError)
        return false;
    prompts::error(this, caption(), result.error);
    return true;
}

void TfileBrowsForm::RefreshFiles()
{
    // The list is cleared before asking, so a failed listing leaves it empty instead of showing
    // stale rows.
    m_files->clear();
    QStringList listing;
    const CommandResult listed = m_client.GetFileList(Term.IP, listing);
    // On a broken listing the disk-space request is skipped, so the figures keep their previous
    // text.
    if (exchangeBroke(listed))
        return;
    if (listed.succeeded()) {
        const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
        QList<QTreeWidgetItem*> rows;
        for (const QString& line : listing) {
            const QStringList cells = listingRow(line);
            if (cells.isEmpty())
                continue;
            auto* row = new FileRow(cells);
            row->setIcon(NameColumn, icon);
            row->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
            rows << row;
        }
        // Added in one batch rather than row by row; the list sorts them by name.
        m_files->addTopLevelItems(rows);
    }
    // Clearing the list removes the selection, so the delete button is brought back in line here.
    lvFilesClick();

    const CommandResult space = m_client.GetDiskSpace(Term.IP);
    if (exchangeBroke(space))
        return;
    const QStringList figures = storageFigures(space.reply);
    for (int i = 0; i < 3; ++i)
        m_figures[i]->setText(figures[i]);
}

void TfileBrowsForm::lvFilesClick()
{
    m_delete->setEnabled(!m_files->selectedItems().isEmpty() && Term.Status == TermStatus::Stopped);
}

void TfileBrowsForm::Button3Click()
{
    // Names are collected before any request, because RefreshFiles rebuilds the list afterwards.
    QStringList names;
    for (int row = 0; row < m_files->topLevelItemCount(); ++row)
        if (m_files->topLevelItem(row)->isSelected())
            names << m_files->topLevelItem(row)->text(NameColumn);
    if (names.isEmpty())
        return;
    // The requests go one file at a time. The first broken exchange stops the rest and skips the
    // refresh, so files deleted before it stay off the terminal but still show in the list.
    for (const QString& name : names)
        if (exchangeBroke(m_client.DeleteTermFile(Term.IP, name)))
            return;
    RefreshFiles();
}

void TfileBrowsForm::Button2Click()
{
    if (!prompts::askYesNo(this, caption(),
                           tr("全部清除将删除播放列表，终端将退回初始状态，是否继续？")))
        return;
    // The single name "*" asks the terminal to delete everything.
    if (exchangeBroke(m_client.DeleteTermFile(Term.IP, QStringLiteral("*"))))
        return;
    RefreshFiles();
}

void TfileBrowsForm::Button4Click()
{
    const QString path = m_picker ? m_picker(this) : QString();
    if (path.isEmpty())
        return;
    m_busy->show();
    for (QPushButton* b : {m_close, m_clear, m_delete, m_add})
        b->setEnabled(false);
    // The transfer runs beside the window, which keeps painting its busy
    // panel meanwhile; the buttons wait for it.
    CommandResult result;
    QEventLoop wait;
    // The worker captures result and path by reference. That holds up because this function does
    // not return until the thread has ended.
    QThread* transfer = QThread::create([&] { result = m_client.SendFile(Term.IP, path); });
    connect(transfer, &QThread::finished, &wait, &QEventLoop::quit);
    transfer->start();
    // Paint and timer events still run during the wait, but clicks and key presses do not, so no
    // button can start a second action.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    // The finished signal can come before the thread is fully done, so wait() makes sure it has
    // ended before it is deleted.
    transfer->wait();
    delete transfer;
    // Delete is not re-enabled here; lvFilesClick below sets it from the selection and the status.
    m_close->setEnabled(true);
    const bool playing = Term.Status == TermStatus::Playing;
    m_clear->setEnabled(!playing);
    m_add->setEnabled(!playing);
    if (!exchangeBroke(result) && result.succeeded())
        RefreshFiles();
    lvFilesClick();
    m_busy->hide();
}

} // namespace quorvel

namespace quorvel {

void TfileBrowsForm::reject()
{
    // Blocks Escape and the close button while the busy panel shows, because the worker thread
    // still holds references into this function's frame.
    if (m_busy->isVisible())
        return;
    QDialog::reject();
}

} // namespace quorvel
