// The controller unit: the controller record and its commands, the model tables, the command
// protocol, the discovery datagrams and the port-state answer. Each topic has a header of its
// own; this one includes them all.
#pragma once

#include "Ctrl.h"
#include "CtrlProtocol.h"
#include "Datagrams.h"
#include "PortState.h"
