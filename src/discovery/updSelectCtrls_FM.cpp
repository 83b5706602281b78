#include "updSelectCtrls_FM.h"

TSelectCtrlFM* SelectCtrlFM = nullptr;
