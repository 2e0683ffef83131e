/*
 * Builds the dialog that confirms a power-on or power-off of terminals, and converts its time
 * fields to and from text. fieldLayout reads the locale's short date and time formats, and the
 * three static helpers all share that layout: fieldPattern builds the input mask, timeFieldText
 * fills the fields, and convertTimeField reads them back. The constructor uses only the group
 * passed in and disables the other group. OptionClick then enables the time field only while its
 * timed option is checked. accept parses the field in use and closes with Timed and When set only
 * when the text is a real date and time.
 */
#include "console/terminals/tcmfpowerform.h"

#include "console/common/prompts.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Layout of the time field: the order of the three date parts and the two separators, taken from
// the locale.
struct FieldLayout {
    // Each letter appears at most once and in the order first seen, so "dd/MM/yyyy" gives "dMy".
    QString order;   // "yMd", "dMy", "Mdy" …: the locale's date order
    QChar dateSeparator;
    QChar timeSeparator;
};

// The date order and separators of the locale's short formats.
FieldLayout fieldLayout()
{
    // A default-constructed QLocale is the application's default locale, so every helper here
    // follows the same locale.
    const QLocale locale;
    const QString date = locale.dateFormat(QLocale::ShortFormat);
    // '-' and ':' stay as separators when the formats offer no punctuation or symbol to use.
    FieldLayout layout{{}, u'-', u':'};
    bool separatorFound = false;
    for (QChar c : date) {
        if (c == u'y' || c == u'M' || c == u'd') {
            if (!layout.order.contains(c))
                layout.order += c;
        } else if (!separatorFound && (c.isPunct() || c.isSymbol()) && c != u'\'') {
            layout.dateSeparator = c;
            separatorFound = true;
        }
    }
    // A format missing a part, for example one with no year, falls back to year-month-day so the
    // field always has three parts.
    if (layout.order.size() != 3)
        layout.order = QStringLiteral("yMd");
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    // The first h or H that is followed by a different character decides the separator. For
    // "HH:mm" that is the second H followed by ':'. The loop stops there even when that character
    // is a letter or space, which leaves ':' in place.
    for (qsizetype i = 0; i < time.size(); ++i)
        if ((time[i] == u'h' || time[i] == u'H') && i + 1 < time.size() && time[i + 1] != time[i]) {
            if (time[i + 1].isPunct() || time[i + 1].isSymbol())
                layout.timeSeparator = time[i + 1];
            break;
        }
    return layout;
}

// Two digits with a leading zero. The value is taken modulo 100, so 7 gives "07".
QString twoDigits(int value) { return QStringLiteral("%1").arg(value % 100, 2, 10, QChar(u'0')); }

} // namespace

// Every field is fixed-width (four-digit year, two-digit month, day, hour and minute), so the
// input mask built from this pattern matches timeFieldText's output character for character.
QString TcmfPowerForm::fieldPattern()
{
    const FieldLayout layout = fieldLayout();
    QStringList parts;
    for (QChar c : layout.order)
        parts << (c == u'y' ? QStringLiteral("yyyy") : c == u'M' ? QStringLiteral("MM") : QStringLiteral("dd"));
    // One space always splits date from time; convertTimeField splits on that space.
    return parts.join(layout.dateSeparator) + u' ' + QStringLiteral("HH") + layout.timeSeparator
           + QStringLiteral("mm");
}

// Writes a date and time in the pattern's order. For order "dMy" with '/' and ':', the 5th of
// March at 9:05 in year Y gives "05/03/Y 09:05", with the year zero-padded to four digits.
QString TcmfPowerForm::timeFieldText(const QDateTime& when)
{
    const FieldLayout layout = fieldLayout();
    QStringList parts;
    for (QChar c : layout.order)
        parts << (c == u'y' ? QStringLiteral("%1").arg(when.date().year(), 4, 10, QChar(u'0'))
                            : twoDigits(c == u'M' ? when.date().month() : when.date().day()));
    return parts.join(layout.dateSeparator) + u' ' + twoDigits(when.time().hour()) + layout.timeSeparator
           + twoDigits(when.time().minute());
}

// Reverses timeFieldText for the current locale's layout. Any mismatch in part count, a
// non-numeric part or an impossible date or time sets the message, when one is asked for, and
// gives std::nullopt.
std::optional<QDateTime> TcmfPowerForm::convertTimeField(const QString& text, QString* error)
{
    const FieldLayout layout = fieldLayout();
    const auto fail = [&] {
        if (error)
            *error = tr("“%1”不是有效的日期和时间。").arg(text);
        return std::nullopt;
    };
    // Mask placeholders '_' in an unfilled part make toInt fail below, so a half-typed field is
    // rejected rather than read as zero.
    const QStringList halves = text.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (halves.size() != 2)
        return fail();
    const QStringList dateParts = halves[0].split(layout.dateSeparator);
    const QStringList timeParts = halves[1].split(layout.timeSeparator);
    if (dateParts.size() != 3 || timeParts.size() != 2)
        return fail();
    int year = -1, month = -1, day = -1;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int value = dateParts[i].toInt(&ok);
        if (!ok)
            return fail();
        // layout.order maps each position to its part. With "dMy", position 0 goes to day, 1 to
        // month and 2 to year.
        const QChar c = layout.order[i];
        (c == u'y' ? year : c == u'M' ? month : day) = value;
    }
    // Two-digit years are this century's.
    if (year < 100)
        year += 2000;
    bool hourOk = false, minuteOk = false;
    const int hour = timeParts[0].toInt(&hourOk);
    const int minute = timeParts[1].toInt(&minuteOk);
    // QDate and QTime reject values out of range, such as month 13, day 31 in a 30-day month or
    // hour 24, so these checks cover the calendar rules.
    const QDate date(year, month, day);
    const QTime time(hour, minute);
    if (!hourOk || !minuteOk || !date.isValid() || !time.isValid())
        return fail();
    return QDateTime(date, time);
}

TcmfPowerForm::TcmfPowerForm(Group group, QWidget* parent, const QDateTime& now)
    : QDialog(parent)
    , m_group(group)
{
    setObjectName(QStringLiteral("cmfPowerForm"));
    setWindowTitle(tr("开关机确认"));

    // Both fields start half an hour after the given time. The time comes in as a parameter, so a
    // caller can fix the starting point.
    const QString fieldText = timeFieldText(now.addSecs(30 * 60));
    // Every digit place takes a digit; unfilled ones show "_".
    QString mask = fieldPattern();
    // Every pattern letter becomes '9' (digit required), while separators and the space stay
    // literal. For example "yyyy-MM-dd HH:mm" becomes "9999-99-99 99:99;_".
    for (QChar& c : mask)
        if (c.isLetter())
            c = u'9';
    mask += QStringLiteral(";_");
    const auto timeField = [&](const char* name, QWidget* parent) {
        auto* field = new QLineEdit(parent);
        field->setObjectName(QString::fromLatin1(name));
        field->setInputMask(mask);
        field->setText(fieldText);
        field->setToolTip(fieldPattern());
        return field;
    };

    m_onGroup = new QGroupBox(tr("开机选项"), this);
    m_onGroup->setObjectName(QStringLiteral("GroupBox1"));
    m_onNow = new QRadioButton(tr("立即开机"), m_onGroup);
    m_onNow->setObjectName(QStringLiteral("RadioButton1"));
    m_onTimed = new QRadioButton(tr("定时开机"), m_onGroup);
    m_onTimed->setObjectName(QStringLiteral("RadioButton2"));
    m_onTime = timeField("MaskEdit1", m_onGroup);
    // Power on starts on "now", so its time field starts disabled through OptionClick.
    m_onNow->setChecked(true);
    auto* onLayout = new QGridLayout(m_onGroup);
    onLayout->addWidget(m_onNow, 0, 0);
    onLayout->addWidget(m_onTimed, 1, 0);
    onLayout->addWidget(m_onTime, 1, 1);

    m_offGroup = new QGroupBox(tr("关机选项"), this);
    m_offGroup->setObjectName(QStringLiteral("GroupBox2"));
    m_offNow = new QRadioButton(tr("立即关机"), m_offGroup);
    m_offNow->setObjectName(QStringLiteral("RadioButton3"));
    m_offTimed = new QRadioButton(tr("定时关机"), m_offGroup);
    m_offTimed->setObjectName(QStringLiteral("RadioButton4"));
    m_offTime = timeField("MaskEdit2", m_offGroup);
    m_restart = new QRadioButton(tr("重启动"), m_offGroup);
    m_restart->setObjectName(QStringLiteral("RadioButton5"));
    // What the menu item says: shut down, now.
    m_offNow->setChecked(true);
    auto* offLayout = new QGridLayout(m_offGroup);
    offLayout->addWidget(m_offNow, 0, 0);
    offLayout->addWidget(m_offTimed, 1, 0);
    offLayout->addWidget(m_offTime, 1, 1);
    offLayout->addWidget(m_restart, 2, 0);

    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("取消"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_onGroup);
    layout->addWidget(m_offGroup);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The group not in use is disabled with each of its options and its
    // time field.
    QGroupBox* unused = group == Group::PowerOn ? m_offGroup : m_onGroup;
    // The children are disabled one by one as well, so each keeps its own disabled state.
    // OptionClick never touches the unused group, so its time field stays disabled.
    unused->setEnabled(false);
    for (QWidget* child : unused->findChildren<QWidget*>())
        child->setEnabled(false);

    // Each toggle, whether a check or an uncheck, reapplies OptionClick. The handler reads the
    // current state, so being called twice per switch does no harm.
    for (QRadioButton* option : {m_onNow, m_onTimed, m_offNow, m_offTimed, m_restart})
        connect(option, &QRadioButton::toggled, this, &TcmfPowerForm::OptionClick);
    connect(ok, &QPushButton::clicked, this, &TcmfPowerForm::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    FormShow();
}

// Restart counts only in a power-off dialog. In a power-on dialog the restart option is disabled
// and never read.
bool TcmfPowerForm::restartChosen() const
{
    return m_group == Group::PowerOff && m_restart->isChecked();
}

void TcmfPowerForm::FormShow()
{
    // Runs once at the end of the constructor, so the time field's enabled state matches the
    // default choice before the dialog appears.
    OptionClick();
}

void TcmfPowerForm::OptionClick()
{
    // Only the group in use is updated.
    if (m_group == Group::PowerOn)
        m_onTime->setEnabled(m_onTimed->isChecked());
    else
        m_offTime->setEnabled(m_offTimed->isChecked());
}

void TcmfPowerForm::accept()
{
    const bool powerOn = m_group == Group::PowerOn;
    QLineEdit* field = powerOn ? m_onTime : m_offTime;
    const bool timed = (powerOn ? m_onTimed : m_offTimed)->isChecked();
    QString error;
    // displayText is read because, with an input mask, it includes the '_' placeholders, so an
    // unfinished field fails to parse.
    const std::optional<QDateTime> when = convertTimeField(field->displayText(), &error);
    // An impossible time keeps the dialog open to be put right, whichever
    // option is chosen.
    if (!when) {
        prompts::error(this, windowTitle(), error);
        field->setFocus();
        return;
    }
    // Timed and When change only on a successful close; on Cancel they keep their previous values.
    Timed = timed;
    When = *when;
    QDialog::accept();
}

} // namespace quorvel
