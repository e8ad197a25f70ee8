// Converts the number given on the command line to int. Under the sanitizers a value outside
// int's range must stop the program before it prints: the float-to-integer check is on and fatal.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Read at run time, so the compiler cannot fold the conversion away.
    const double value = argc > 1 ? std::strtod(argv[1], nullptr) : 0.0;
    const int converted = static_cast<int>(value);
    std::printf("went on after converting %g to %d\n", value, converted);
    return 0;
}
