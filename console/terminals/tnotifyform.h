#pragma once

#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace quorvel {

// "播放通知" (and, retitled, "发送滚动字幕"): the text to send, typed or
// loaded from a text file.
class TNotifyForm : public QDialog {
    Q_OBJECT
public:
    explicit TNotifyForm(QWidget* parent = nullptr);

    // The memo's lines.
    QStringList lines() const;
    // Writes the lines to `path` in GB18030, CR LF after every line.
    bool saveLines(const QString& path, QString* error = nullptr) const;

    // Picks the text file for "装入文件"; empty for Cancel. The default
    // asks with the open-file dialog.
    void setFilePicker(std::function<QString(QWidget*)> picker) { m_picker = std::move(picker); }

    void Button1Click();
    void Memo1Change();

private:
    std::function<QString(QWidget*)> m_picker;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_send = nullptr;
};

} // namespace quorvel
