#include "zt_korvela.h"
