// pasture-duel: one copy of the game.
#include <cstdio>

int main() {
    std::puts("pasture-duel");
    return 0;
}
