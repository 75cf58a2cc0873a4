// Prints the game's performance figures. Not a test: numbers, no verdicts.
#include <cstdio>

int main() {
    std::puts("no figures yet");
    return 0;
}
