# repeat_packet.pl TEMPLATE.pkt FIRST COUNT > OUT.pkt
#
# A packet of COUNT messages from a packet of one that crashwrite wrote: its
# header, then the message again and again with "@@SERIAL@@" made the
# message's number in eight hex digits (a MSGID serial of its own) and
# "@@N@@" the number, from FIRST; then the packet's end.
use strict;
use warnings;

my ($template, $first, $count) = @ARGV;
open my $in, '<:raw', $template or die "$template: $!\n";
my $packet = do { local $/; <$in> };
binmode STDOUT;
print substr($packet, 0, 58);
my $message = substr($packet, 58, length($packet) - 60);
for my $n ($first .. $first + $count - 1) {
    (my $m = $message) =~ s/\@\@SERIAL\@\@/sprintf("%08x", $n)/ge;
    $m =~ s/\@\@N\@\@/$n/g;
    print $m;
}
print "\0\0";
