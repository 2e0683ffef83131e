/*
 * Derives template file locations from the console settings and vets template names before they
 * are used as file names; every message is translated for the operator.
 */
#include "model/templatenames.h"

#include <QCoreApplication>

namespace quorvel {

QString modelsFolder(const ConsoleSettings& settings)
{
    return settings.modelsFolder();
}

QString templatePath(const ConsoleSettings& settings, const QString& name)
{
    // Plain concatenation with no separator added: the name "lobby" gives modelsFolder() followed
    // by "lobby.mb".
    return modelsFolder(settings) + name + QStringLiteral(".mb");
}

QString untitledName()
{
    return QCoreApplication::translate("quorvel::TemplateNames", "未命名");
}

QString templateNameError(const QString& name)
{
    if (name.isEmpty())
        return QCoreApplication::translate("quorvel::TemplateNames", "模板名称不能为空！");
    if (name.startsWith(u'.'))
        return QCoreApplication::translate("quorvel::TemplateNames", "模板名称不能以\".\"开头！");
    for (QChar c : name) {
        if (c == u'/' || c == u'\\')
            return QCoreApplication::translate("quorvel::TemplateNames",
                                               "模板名称不能含有\"/\"或\"\\\"！");
        // Other_Control covers characters such as tab and newline. Characters are checked in
        // order, so the first offending one decides the message.
        if (c.category() == QChar::Other_Control)
            return QCoreApplication::translate("quorvel::TemplateNames",
                                               "模板名称不能含有控制字符！");
    }
    return {};
}

} // namespace quorvel
