// The program a floor's link check makes: it does nothing; what matters is
// that the floor's every object links with the floors below it alone.
int main() { return 0; }
