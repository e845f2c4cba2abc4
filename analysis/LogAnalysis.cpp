#include "analysis/LogAnalysis.h"
