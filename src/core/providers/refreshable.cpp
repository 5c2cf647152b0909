/*
 * Logs a failed refresh as one debug line; noquote keeps Qt from putting quotation marks around
 * the text.
 */
#include "core/providers/refreshable.h"

#include "core/providers/failure_text.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace qp {

void logRefreshFailure(const QString& typeName, std::exception_ptr error) {
  qDebug().noquote() << u"Quillpost: refresh of "_s + typeName + u" failed ("_s +
                            failureText(error) + u')';
}

}  // namespace qp
