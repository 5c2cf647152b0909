#pragma once

// The state container in one include.
#include "platform/state/async_value.h"
#include "platform/state/errors.h"
#include "platform/state/notifier.h"
#include "platform/state/providers.h"
#include "platform/state/ref.h"
#include "platform/state/scope.h"
#include "platform/state/subscription.h"
