#!/bin/sh
# Starts VTR-Keno for Synchronet. Put this script and VTR-KENO.CFG in the
# door's folder and make that folder the entry's Start-up Directory: the
# host runs the command line there, and the command line stays short
# whatever the folders are called, as Synchronet cuts it at 100 characters.
#
#   ./sbbs-keno.sh DROPFILE [CONFIGFILE] [OPTIONS...]
#
#   ./sbbs-keno.sh DOOR.SYS                               I/O Method Standard,
#                                                         GAP (extended) DOOR.SYS (52 lines)
#   ./sbbs-keno.sh DOOR32.SYS SOCKET.CFG --telnet off     I/O Method Socket, Mystic DOOR32.SYS
#   ./sbbs-keno.sh DORINFO1.DEF DORINFO.CFG               I/O Method Standard,
#                                                         RBBS/QuickBBS DORINFO1.DEF
#
# The first word names the drop file in the node folder, which Synchronet
# gives as $SBBSNODE (with its trailing slash); the name is found whatever
# its case. A second word that does not start with "-" names the
# configuration, in this folder (default VTR-KENO.CFG): so several entries
# that hand the time back each their own way share one start-up folder.
# Any words after it go to the door as options. Write the full path of
# vtr-keno here if it is not on the host's PATH.
drop=${1:?usage: sbbs-keno.sh DROPFILE [CONFIGFILE] [OPTIONS...]}
shift
config=VTR-KENO.CFG
case ${1-} in
    "" | -*) ;;
    *) config=$1; shift ;;
esac
exec vtr-keno "$@" -d "${SBBSNODE:?not started by Synchronet}$drop" "$config"
