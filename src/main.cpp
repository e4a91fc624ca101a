/*
 * Entry point: hands the whole run to pluv::executable_main.
 */
#include "app/run_app.hpp"

int main() { pluv::executable_main(); }
