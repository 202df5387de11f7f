#include "text/Utils.RTF.Tree.h"
