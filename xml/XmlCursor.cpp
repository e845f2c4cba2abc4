#include "xml/XmlCursor.h"
