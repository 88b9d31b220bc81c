// The launcher's entry; the launcher itself is still to come.
int main() { return 0; }
