#include "VaskUtils/Types.h"
