/*
 * Builds the notice template's path from the settings and the client's notice template name, then
 * hands it to NoticeTemplate::ensure.
 */
#include "console/shell/shippedtemplates.h"

#include "model/templatenames.h"
#include "client/commandclient.h"
#include "client/noticetemplate.h"

namespace quorvel {

bool WriteShippedTemplates(const ConsoleSettings& settings, QString* error)
{
    return NoticeTemplate::ensure(templatePath(settings, CommandClient::NoticeTemplateName()),
                                  settings.RepositoryPath, error);
}

} // namespace quorvel
