#include "app/CheckConfigCommand.h"

int CheckConfigCommand(const Environment&, QTextStream& out) {
    out << "--check-config: not available\n";
    return 1;
}
