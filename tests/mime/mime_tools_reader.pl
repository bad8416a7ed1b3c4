#!/usr/bin/perl
# Independent reader for composed messages: parses one with Perl's MIME-tools (MIME::Parser,
# MIME::Words, Mail::Address, Date::Parse) and checks it against the expectations that
# email_reader.py takes (same file format, same kinds).
#
# Usage: mime_tools_reader.pl MESSAGE_FILE EXPECTATIONS_FILE
# Prints every mismatch and every error or warning the parser reports; exits 1 if there is any.
use strict;
use warnings;

use Date::Parse qw(str2time);
use Encode qw(decode encode);
use Mail::Address;
use MIME::Parser;
use MIME::Words qw(decode_mimewords);

my ($message_file, $expectations_file) = @ARGV;
my @problems;

# Decoded header text as UTF-8 bytes: RFC 2047 words decoded from their charsets.
sub words_to_utf8 {
    my ($text) = @_;
    my $out = '';
    for my $piece (decode_mimewords($text)) {
        my ($bytes, $charset) = @$piece;
        $out .= defined $charset ? encode('UTF-8', decode($charset, $bytes)) : $bytes;
    }
    return $out;
}

# A phrase as Mail::Address hands it over: a quoted string is unquoted, anything else decoded.
sub phrase_to_utf8 {
    my ($phrase) = @_;
    if ($phrase =~ /\A"(.*)"\z/s) {
        (my $inner = $1) =~ s/\\(.)/$1/gs;
        return $inner;
    }
    return words_to_utf8($phrase);
}

sub as_bytes {
    my ($text) = @_;
    return undef unless defined $text;
    return utf8::is_utf8($text) ? encode('UTF-8', $text) : $text;
}

sub header_value {
    my ($head, $name) = @_;
    my $value = $head->get($name);
    return undef unless defined $value;
    $value =~ s/\r?\n\z//;
    return $value;
}

sub show { my ($v) = @_; return defined $v ? "'$v'" : 'none'; }

my $parser = MIME::Parser->new;
$parser->output_to_core(1);
$parser->tmp_to_core(1);
$parser->decode_headers(0);
open(my $in, '<:raw', $message_file) or die "$message_file: $!";
my $entity = eval { $parser->parse($in) };
close $in;
push @problems, "parse failed: $@" unless $entity;
if ($parser->results) {
    push @problems, map { "parser error: $_" } $parser->results->errors;
    push @problems, map { "parser warning: $_" } $parser->results->warnings;
}
unless ($entity) {
    print "$_\n" for @problems;
    exit 1;
}

my $head = $entity->head;
$head->unfold;
my @leaves = grep { !$_->is_multipart } $entity->parts_DFS;
$_->head->unfold for @leaves;

open(my $expect, '<', $expectations_file) or die "$expectations_file: $!";
while (my $line = <$expect>) {
    chomp $line;
    next if $line eq '';
    my ($kind, $argument, $hex) = split /\t/, $line, 3;
    my $want = pack('H*', $hex // '');
    if ($kind eq 'header') {
        my $value = header_value($head, $argument);
        my $got = defined $value ? words_to_utf8($value) : undef;
        push @problems, "header $argument: got " . show($got) . ", expected '$want'"
            unless defined $got && $got eq $want;
    } elsif ($kind eq 'absent') {
        push @problems, "header $argument is present" if defined $head->get($argument);
    } elsif ($kind eq 'addresses') {
        my $value = header_value($head, $argument) // '';
        my $got = join ';', map { phrase_to_utf8($_->phrase // '') . '|' . $_->address }
            Mail::Address->parse($value);
        push @problems, "addresses $argument: got '$got', expected '$want'" unless $got eq $want;
    } elsif ($kind eq 'date') {
        my $value = header_value($head, 'Date');
        my $when = defined $value ? str2time($value) : undef;
        push @problems, "date " . show($value) . " is not the moment $want"
            unless defined $when && abs($when - $want) <= 120;
    } elsif ($kind eq 'leaves') {
        push @problems, "leaves: got " . scalar(@leaves) . ", expected $want" unless @leaves == $want;
    } elsif ($kind =~ /\A(?:type|body|filename|name)\z/) {
        my $leaf = $leaves[$argument];
        if (!$leaf) {
            push @problems, "$kind $argument: no such leaf";
            next;
        }
        my $got;
        if ($kind eq 'type') {
            $got = $leaf->mime_type;
        } elsif ($kind eq 'body') {
            $got = $leaf->bodyhandle ? $leaf->bodyhandle->as_string : undef;
            # Decoded text has the local line ends.
            $want =~ s/\r\n/\n/g if $leaf->mime_type =~ m{\Atext/};
        } elsif ($kind eq 'filename') {
            $got = as_bytes($leaf->head->recommended_filename);
        } else {
            my $name = $leaf->head->mime_attr('content-type.name');
            $got = defined $name ? words_to_utf8($name) : undef;
        }
        push @problems, "$kind $argument: got " . show($got) . ", expected '$want'"
            unless defined $got && $got eq $want;
    } else {
        push @problems, "unknown expectation '$line'";
    }
}
close $expect;

print "$_\n" for @problems;
exit(@problems ? 1 : 0);
