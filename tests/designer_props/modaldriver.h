#pragma once

#include "console/designer/framecontrols.h"
#include "tests/agent/qtprinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace quorvel::test {

// Answers the next modal dialog of type T that a button opens: while the
// button's handler waits in exec(), `action` gets the dialog and must close
// it. A dialog of another type that shows up first is cancelled and counted,
// so a wrong dialog fails the test instead of hanging it.
template <class T>
class NextModal {
public:
    explicit NextModal(std::function<void(T*)> action) : m_timer(std::make_unique<QTimer>())
    {
        m_timer->setInterval(5);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this, action] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal == m_ignored)
                return;
            auto* wanted = qobject_cast<T*>(modal);
            if (!wanted) {
                ++m_strangers;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                return;
            }
            m_timer->stop();
            m_seen = true;
            action(wanted);
        });
        // A dialog already open (the one whose button is pressed) is not the
        // one to answer.
        m_ignored = QApplication::activeModalWidget();
        m_timer->start();
    }
    bool seen() const { return m_seen; }
    int strangers() const { return m_strangers; }

private:
    std::unique_ptr<QTimer> m_timer;
    QWidget* m_ignored = nullptr;
    bool m_seen = false;
    int m_strangers = 0;
};

template <class W>
W* child(const QWidget* parent, const char* name)
{
    W* found = parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline void click(const QWidget* parent, const char* name)
{
    if (auto* button = child<QAbstractButton>(parent, name))
        button->click();
}

// Chooses the existing file `path` in a file dialog and presses its OK. The
// dialog lists folders in the background: the choice is made once the folder
// is listed, or the dialog is cancelled and the test fails.
inline void chooseFile(QFileDialog* dialog, const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    dialog->setDirectory(folder);
    if (auto* model = dialog->findChild<QFileSystemModel*>()) {
        QElapsedTimer waited;
        waited.start();
        while (!model->index(path).isValid() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // selectFile() leaves the name box alone while it has the focus, as it
    // has in a dialog just shown: the name is typed instead.
    if (auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        nameBox->setText(path);
    else
        dialog->selectFile(path);
    if (dialog->selectedFiles() != QStringList{path}) {
        ADD_FAILURE() << "the file dialog did not take " << path.toStdString();
        dialog->reject();
        return;
    }
    static_cast<QDialog*>(dialog)->accept();
}

inline QStringList listItems(const QWidget* frame)
{
    auto* list = child<SourceListBox>(frame, "ListBox1");
    return list ? list->items() : QStringList{};
}

inline void selectRow(const QWidget* frame, int row)
{
    if (auto* list = child<SourceListBox>(frame, "ListBox1"))
        list->setCurrentRow(row);
}

} // namespace quorvel::test
