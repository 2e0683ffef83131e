/*
 * Dialog for entering a terminal's ID, group, address, physical address, position and note. done
 * routes every close other than a rejection through CheckInput, which checks the fields and stores
 * the trimmed ID, the address and the MAC digits in m_values. item builds a TermItem from m_values
 * plus the group, position and note read from the widgets, so its ID, address and MAC are filled
 * only after a successful check. setItem fills the fields for editing and locks the ID.
 */
#include "console/terminals/taddtermform.h"

#include "client/macaddress.h"
#include "console/common/prompts.h"
#include "model/utils.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace quorvel
{
namespace
{

// What a terminal id on the broker may hold: a topic level without
// wildcards, as quorvel-broker-setup names accounts.
const QLatin1String TerminalIdCharacters("[A-Za-z0-9._-]");

// Masked entry fields show unfilled places as blanks.
QString macDigitsOf(const QLineEdit* edit)
{
    QString text = edit->text();
    // Removing the mask's dashes and then the blank filler leaves only what was typed: an
    // untouched field gives an empty string and a full one gives twelve characters.
    text.remove(u'-');
    return StripBlanks(text);
}

} // namespace

TAddTermForm::TAddTermForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddTermForm"));
    setWindowTitle(tr("添加终端"));

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // The full int range, so a stored group number of any value is shown unchanged.
    SpinEdit1->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // An IPv4 address, or "mqtt:" and the id of a terminal reached through
    // the broker; other characters cannot be typed.
    meIP = new QLineEdit(this);
    meIP->setObjectName(QStringLiteral("meIP"));
    // The validator checks the text as a whole while it is typed. Partial forms such as "192.168."
    // or a bare "mqtt:" are allowed at this point; CheckInput is what demands a terminal ID after
    // the scheme.
    meIP->setValidator(new QRegularExpressionValidator(
        QRegularExpression(
            QStringLiteral("[0-9]{1,3}(\\.[0-9]{0,3}){0,3}|[Mm][Qq][Tt][Tt]:%1{0,64}")
                .arg(TerminalIdCharacters)),
        meIP));
    meIP->setText(QStringLiteral("0.0.0.0"));
    const QString addressHint = tr("IPv4 地址；经代理服务器连接的终端写 "
                                   "mqtt:终端编号（先在“设置”→“代理服务器...”中设置服务器）");
    meIP->setToolTip(addressHint);
    auto* ipHint = new QLabel(addressHint, this);
    ipHint->setObjectName(QStringLiteral("IpHint"));
    ipHint->setWordWrap(true);
    QFont small = ipHint->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    ipHint->setFont(small);
    meMac = new QLineEdit(this);
    meMac->setObjectName(QStringLiteral("meMac"));
    // Each "n" is a letter or digit that need not be filled, and "; " makes a blank the filler
    // shown in unfilled places, which macDigitsOf removes again.
    meMac->setInputMask(QStringLiteral("nn-nn-nn-nn-nn-nn; "));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));

    auto* form = new QFormLayout;
    form->addRow(tr("编号（ID）："), Edit1);
    form->addRow(tr("组号："), SpinEdit1);
    form->addRow(tr("IP地址："), meIP);
    form->addRow(QString(), ipHint);
    form->addRow(tr("物理地址："), meMac);
    form->addRow(tr("显示屏位置："), Edit2);
    form->addRow(tr("备注："), Memo1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TAddTermForm::setItem(const TermItem& item)
{
    Edit1->setText(item.ID);
    // The ID is the key of the record being edited, so it cannot be changed here.
    Edit1->setEnabled(false);
    meIP->setText(item.IP);
    meMac->setText(item.MAC.digits());
    SpinEdit1->setValue(item.Group);
    Edit2->setText(item.Position);
    Memo1->setPlainText(item.Note);
}

TermItem TAddTermForm::item() const
{
    TermItem item;
    // Before a successful check m_values is empty; value() then gives empty strings, and the MAC
    // becomes none.
    item.ID = m_values.value(0);
    item.IP = m_values.value(1);
    const QString mac = m_values.value(2);
    item.MAC = mac.isEmpty() ? MacAddress::none() : MacAddress::fromDigits(mac);
    item.Group = SpinEdit1->value();
    item.Position = Edit2->text();
    item.Note = Memo1->toPlainText();
    return item;
}

bool TAddTermForm::CheckInput()
{
    // Cleared first, so Values() is empty after any failed check.
    m_values.clear();
    const QString id = Edit1->text().trimmed();
    if (id.isEmpty()) {
        prompts::warning(this, windowTitle(), tr("ID号不能为空！"));
        return false;
    }
    QString ip = StripBlanks(meIP->text());
    if (ip.startsWith(QLatin1String("mqtt:"), Qt::CaseInsensitive)) {
        // Kept as "mqtt:<id>" whatever case the scheme was typed in; the id
        // is a topic level on the broker, and quorvel-broker-setup's
        // account name.
        const QString terminalId = ip.mid(5);
        // Built once. \A and \z anchor the match to the whole ID, which must have 1 to 64
        // characters.
        static const QRegularExpression valid(
            QStringLiteral("\\A%1{1,64}\\z").arg(TerminalIdCharacters));
        if (!valid.match(terminalId).hasMatch()) {
            prompts::warning(this, windowTitle(),
                             tr("终端编号无效：mqtt: 后面应是代理服务器上的终端编号"
                                "（字母、数字、“.”、“_”、“-”）！"));
            return false;
        }
        // Example: "MQTT:kiosk-7" is stored as "mqtt:kiosk-7".
        ip = QStringLiteral("mqtt:") + terminalId;
    } else if (!std::any_of(ip.cbegin(), ip.cend(), [](QChar c) { return c.isDigit(); })) {
        prompts::warning(this, windowTitle(), tr("IP地址不能为空！"));
        return false;
    }
    // An empty field is a terminal whose network card is not known (yet):
    // the monitor fills it in from the neighbour table once the terminal
    // answers on the local network.
    const QString mac = macDigitsOf(meMac);
    // The length test turns away a partly filled mask (for example ten digits) before
    // MacAddress::fromText sees it.
    if (!mac.isEmpty() && (mac.size() != 12 || !MacAddress::fromText(mac))) {
        prompts::warning(this, windowTitle(), tr("无效的物理地址！"));
        return false;
    }
    m_values = {id, ip, mac};
    return true;
}

void TAddTermForm::done(int result)
{
    // A rejection always closes the dialog; any other result closes it only after CheckInput
    // accepts the input, and a failed check keeps it open.
    if (result != QDialog::Rejected && !CheckInput())
        return;
    QDialog::done(result);
}

} // namespace quorvel
