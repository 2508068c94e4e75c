#include "core/TolvanRecord.h"
