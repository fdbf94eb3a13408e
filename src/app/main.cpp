#include "platform/log.h"

int main() {
    ts::logLine("Tight Spot");
    return 0;
}
