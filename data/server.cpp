#include "data/backend.h"
#include "platform/error.h"

// Until the server engine is built in, a server in the connection description
// is refused plainly.
std::unique_ptr<engine::Backend> engine::openServer(const QString &, const std::vector<const TableDef *> &)
{
    raiseError(QStringLiteral("本程序没有数据库服务器的支持，请删除 option.ini 中 [database] 的 server 项。"));
}
