// Stands in for Java in tests. Extended as the launch tests need it.
int main() { return 0; }
