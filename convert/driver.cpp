// The run driver; the dialogue and the conversion stages join it as they land.
int main() {
    return 0;
}
