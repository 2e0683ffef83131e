#include "console/shell/shippedtemplates.h"

#include "console/designer/templatenames.h"
#include "console/terminals/commandclient.h"
#include "console/terminals/noticetemplate.h"

namespace quorvel {

bool WriteShippedTemplates(const ConsoleSettings& settings, QString* error)
{
    return NoticeTemplate::ensure(templatePath(settings, CommandClient::NoticeTemplateName()),
                                  settings.RepositoryPath, error);
}

} // namespace quorvel
