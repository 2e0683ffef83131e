#pragma once

#include <QDateTime>
#include <QDialog>

class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace quorvel {

// "开关机确认": power on or off now or at a time, or restart. One of the
// two groups is in use; the other is disabled whole.
class TcmfPowerForm : public QDialog {
    Q_OBJECT
public:
    enum class Group { PowerOn, PowerOff };

    explicit TcmfPowerForm(Group group, QWidget* parent = nullptr,
                           const QDateTime& now = QDateTime::currentDateTime());

    // The outcome, set when the dialog closed with OK.
    bool Timed = false;
    QDateTime When;
    bool restartChosen() const;

    // The time field layout of this locale ("yy-MM-dd HH:mm" with its own
    // order and separators) and the conversion back.
    static QString fieldPattern();
    static QString timeFieldText(const QDateTime& when);
    // std::nullopt, with the reason, when the text is no date and time.
    static std::optional<QDateTime> convertTimeField(const QString& text, QString* error = nullptr);

    void FormShow();
    void OptionClick();

    void accept() override;

private:
    Group m_group;
    QGroupBox* m_onGroup = nullptr;
    QRadioButton* m_onNow = nullptr;
    QRadioButton* m_onTimed = nullptr;
    QLineEdit* m_onTime = nullptr;
    QGroupBox* m_offGroup = nullptr;
    QRadioButton* m_offNow = nullptr;
    QRadioButton* m_offTimed = nullptr;
    QLineEdit* m_offTime = nullptr;
    QRadioButton* m_restart = nullptr;
};

} // namespace quorvel
