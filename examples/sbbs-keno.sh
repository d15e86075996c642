#!/bin/sh
# Starts VTR-Keno for Synchronet. Put this script and VTR-KENO.CFG in the
# door's folder and make that folder the entry's Start-up Directory: the
# host runs the command line there, and the command line stays short
# whatever the folders are called, as Synchronet cuts it at 100 characters.
#
#   ./sbbs-keno.sh DOOR.SYS                  (GAP (extended) DOOR.SYS, Intercept I/O)
#   ./sbbs-keno.sh DOOR32.SYS --telnet off   (DOOR32.SYS, a socket door)
#   ./sbbs-keno.sh DORINFO1.DEF              (RBBS/QuickBBS)
#
# The first word names the drop file in the node folder, which Synchronet
# gives as $SBBSNODE (with its trailing slash); the name is found whatever
# its case. Any words after it go to the door as options. Write the full
# path of vtr-keno here if it is not on the host's PATH.
drop=$1
shift
exec vtr-keno "$@" -d "${SBBSNODE:?not started by Synchronet}$drop" VTR-KENO.CFG
