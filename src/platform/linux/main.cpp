/*
 * Starts the Linux entry with the command line and no frame log.
 */
#include "platform/linux/entry.h"

int main(int argc, char* argv[]) { return nuvo::linux_entry::Run(argc, argv, nullptr); }
