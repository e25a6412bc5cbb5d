// The exported entry points of libKadoCOM.so over the engine's class table.
#include "engine/com/server_classes.h"

LUMORA_COM_SERVER(kado::serverClassEntries())
