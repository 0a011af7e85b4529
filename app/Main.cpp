/*
 * Hands the command-line arguments to `runApplication` and returns its exit status.
 */
#include "app/Application.h"

int main (int argc, char* argv[])
{
    return runApplication (argc, const_cast<const char**> (argv));
}
