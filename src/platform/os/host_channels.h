#pragma once

#include "platform/async/future.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace qp::os {

// Calls a native plug-in through the host's message channels: the message is UTF-8 JSON
// {"method":"…","args":{…}}, the answer {"result":…}, {"error":{…}} or empty (not implemented).
using HostChannelCall =
    std::function<Future<QByteArray>(const QString& channel, const QByteArray& message)>;

// The program's entry point installs the host's channels once; empty where no host provides
// them (tests, tools).
void setHostChannels(HostChannelCall call);
const HostChannelCall& hostChannels();

}  // namespace qp::os
