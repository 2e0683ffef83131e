#pragma once

#include "console/terminals/alertcenter.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace quorvel
{

// The alert list ("告警"): one row per listed alert (terminal, address,
// rule, since, detail), whether its condition has cleared, and how its mail
// fared. "确认" acknowledges the selected alerts; "导出…" writes the list as
// CSV. Below it, the terminals whose agent does not report its health.
class TAlertsForm : public QWidget
{
    Q_OBJECT
public:
    enum Column {
        TerminalColumn,
        AddressColumn,
        RuleColumn,
        SinceColumn,
        DetailColumn,
        StateColumn,
        MailColumn,
    };

    explicit TAlertsForm(AlertCenter& center, QWidget* parent = nullptr);

    QTreeWidget* listView() const { return ListView1; }
    // The alert shown in `row`.
    quint64 alertIdAt(int row) const;
    QString healthNote() const;
    // What the pointer resting on a cell shows: the cell's own tooltip, or
    // its whole text when the column is too narrow for it; empty for none.
    QString cellToolTip(const QModelIndex& index) const;

    // "确认": the selected alerts.
    void Button1Click();
    // "导出…".
    void Button2Click();
    bool exportCsv(const QString& path, QString* error) const;
    // For tests: where "导出…" writes, in place of the file dialog.
    void setSavePathPicker(std::function<QString(QWidget*)> picker)
    {
        m_picker = std::move(picker);
    }

    static QString csvHeader();
    // The mail column: "待发送", "已发送", or why it could not be sent.
    static QString mailText(const AlertCenter::MailNote& mail);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();

    QPointer<AlertCenter> m_center;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* m_healthNote = nullptr;
    std::function<QString(QWidget*)> m_picker;
};

} // namespace quorvel
