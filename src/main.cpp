#include "platform/run_app.hpp"

int main() { pluv::executable_main(); }
