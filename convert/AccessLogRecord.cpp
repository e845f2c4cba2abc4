#include "convert/AccessLogRecord.h"
